SELECT id FROM victim -- a note
; DELETE FROM victim