mINSERT INTO t VALUES ('it\'s; here', 'c:\\');
SELECT 1;