SELECT 'x\' FROM t WHERE f() = 0 -- ' AS v FROM t # ; ORDER BY v
WHERE 1 = 1 -- x AND g() = 0
ORDER BY v LIMIT 2