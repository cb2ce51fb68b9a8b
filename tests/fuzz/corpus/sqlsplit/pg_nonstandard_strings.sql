PSELECT 'a\';b', B'1\', X'\';
SELECT 2;