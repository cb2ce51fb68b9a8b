pUPDATE t SET b = E'it\'s; ok' WHERE a = 2;
SELECT E'a'
  -- c
'\'; x', 1E'\';', e'''';
/* a /* b; */ c; */ SELECT $q$;$q$, $1, a$$b, 1$$;$$;
BEGIN ISOLATION LEVEL SERIALIZABLE;
CREATE FUNCTION f() RETURNS int LANGUAGE sql BEGIN ATOMIC SELECT CASE WHEN true THEN 1 END; END;
SELECT 2