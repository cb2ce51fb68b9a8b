mUPDATE t SET b = 'x' # reset; see ticket 7
WHERE a = 2;
SELECT 1 -- c; d
;SELECT 2 --1; SELECT a---1;
SELECT 'a\';b', "c\";d" # x; y
;