SELECT a, -- first
  b
FROM t
-- WHERE a > 100
WHERE n = 'x;y' AND m LIKE '/*%' AND k = 'a  b' ORDER BY b DESC; DROP TABLE t