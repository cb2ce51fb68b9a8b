SELECT 
[].[T] AS [T]
,[].[OR] AS [x]
 FROM 
[]
 WHERE 
([].[T] = [OR] OR [].[T] IN (1,2))
 AND [].[OR] = 'a,b''[c'

