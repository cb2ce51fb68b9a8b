g-- first ; line
  ## hash ; comment
SELECT 1; -- after ; code
/* block ; comment */ SELECT 2;
-- last line without end