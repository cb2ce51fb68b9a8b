pINSERT INTO t (v) VALUES (E'it\'s; open
  
