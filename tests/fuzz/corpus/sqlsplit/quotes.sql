gINSERT INTO t VALUES ('a;b', "c;d", `e;f`, 'it''s;');
SELECT 1;