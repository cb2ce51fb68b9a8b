pUPDATE t SET b = E'it' -- rest
'\'s; ok' WHERE a = 2; SELECT 'a' -- c
'b';