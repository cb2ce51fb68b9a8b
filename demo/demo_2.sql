-- Demo database 2 (the right side of the demo workspace): the same shop, changed the way
-- real copies drift apart.
PRAGMA foreign_keys = ON;
BEGIN;

CREATE TABLE customers (
    id          INTEGER PRIMARY KEY,
    name        VARCHAR(80) NOT NULL,
    email       VARCHAR(120),
    city        VARCHAR(60),
    created     DATE,
    balance     REAL DEFAULT 0,            -- another type than on the left
    photo       BLOB,
    phone       VARCHAR(30)                -- a column only this side has
);

CREATE TABLE products (
    id          INTEGER PRIMARY KEY,
    code        VARCHAR(20) NOT NULL,
    title       VARCHAR(200) NOT NULL,
    price       DECIMAL(10,2) NOT NULL,
    weight_kg   REAL,
    discontinued INTEGER DEFAULT 0
);

CREATE TABLE orders (
    id          INTEGER PRIMARY KEY,
    customer_id INTEGER NOT NULL,          -- no foreign key on this side
    ordered_at  TIMESTAMP NOT NULL,
    total       DECIMAL(12,2),
    note        TEXT
);

CREATE TABLE order_lines (
    order_id    INTEGER NOT NULL,
    line_no     INTEGER NOT NULL,
    product_id  INTEGER NOT NULL,
    quantity    INTEGER NOT NULL,
    unit_price  DECIMAL(10,2) NOT NULL,
    PRIMARY KEY (order_id, line_no)
);

CREATE TABLE events (
    id          INTEGER PRIMARY KEY,
    kind        VARCHAR(20) NOT NULL,
    happened_at TIMESTAMP NOT NULL,
    amount      DECIMAL(12,2),
    payload     VARCHAR(100)
);

-- ix_customers_city is missing here; this side has an index of its own.
CREATE INDEX ix_orders_customer ON orders(customer_id, ordered_at);
CREATE UNIQUE INDEX ux_products_code ON products(code);

CREATE VIEW v_customer_orders AS
    SELECT c.id AS customer_id, c.name, c.city, COUNT(o.id) AS order_count
    FROM customers c LEFT JOIN orders o ON o.customer_id = c.id
    GROUP BY c.id, c.name, c.city;

INSERT INTO customers VALUES
 (1, 'Anna Berg',        'anna@example.org',    'Stockholm', '2021-03-14', 1520.5, X'89504E470D0A1A0A', '+46 8 123 45'),
 (2, 'Bruno Keller',     'bruno.k@example.org', 'Zürich',    '2020-11-02',   0.0,  NULL, NULL),
 (3, 'Chloé Martin',     'chloe@example.org',   'Lyon',      '2022-06-30', 310.75, NULL, NULL),
 (4, 'Dmitri Volkov',    'dmitri@example.org',  'Москва',    '2019-01-21', 999.99, X'CAFEBABF', NULL),
 (5, 'Emi Tanaka',       'emi@example.org',     '東京',      '2023-09-10',  42.0,  NULL, '+81 3 0000'),
 (7, 'Gustav Ångström',  'gustav@example.org',  'Uppsala',   '2018-05-05', 123456789.12, X'00FF00FF', NULL),
 (8, 'Hugo O''Neill',    'hugo@example.org',    'Dublin',    NULL,           7.1,  NULL, NULL),
 (9, 'Ines Duarte',      'ines@example.org',    'Porto',     '2024-02-29',   0.0,  NULL, NULL);

INSERT INTO products VALUES
 (1, 'P-100', 'Teapot, stoneware',            24.90, 1.2,  0),
 (2, 'P-101', 'Tea cups (set of 4)',           19.50, 0.8,  0),
 (3, 'P-200', 'Green tea 100 g',                6.95, 0.1,  0),
 (4, 'P-201', 'Earl Grey 250 g',               11.40, NULL, 0),
 (6, 'P-301', 'Milk frother',                  29.99, 0.4,  0),
 (7, 'P-400', 'Tea strainer',                   4.50, 0.05, 0);

INSERT INTO orders VALUES
 (1, 1, '2024-01-15 10:30:00', 43.40, NULL),
 (2, 1, '2024-02-01 09:00:00', 6.95,  'gift wrap, red ribbon'),
 (3, 3, '2024-02-11 16:45:12', 77.80, NULL),
 (4, 4, '2024-03-03 12:00:00', 24.90, 'доставка курьером'),
 (5, 5, '2024-03-20 08:15:31', 58.00, '急ぎ'),
 (7, 9, '2024-04-02 14:20:00', 4.50,  NULL);

INSERT INTO order_lines VALUES
 (1, 1, 1, 1, 24.90), (1, 2, 2, 1, 18.50),
 (2, 1, 3, 1, 6.95),
 (3, 1, 5, 1, 39.00), (3, 2, 4, 2, 11.40), (3, 3, 3, 2, 6.95),
 (4, 1, 1, 1, 24.90),
 (5, 1, 6, 1, 29.99), (5, 2, 2, 2, 18.50),
 (7, 1, 7, 1, 4.50);

WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 100000)
INSERT INTO events (id, kind, happened_at, amount, payload)
SELECT i,
       CASE i % 5 WHEN 0 THEN 'login' WHEN 1 THEN 'view' WHEN 2 THEN 'cart'
                  WHEN 3 THEN 'order' ELSE 'logout' END,
       datetime('2024-01-01 00:00:00', '+' || (i * 37) || ' seconds'),
       printf('%d.%02d', (i * 7919) % 5000, i % 100),
       'event #' || i
FROM n;
-- A few rows of the big table differ, are missing or are extra.
UPDATE events SET amount = amount + 1 WHERE id % 20000 = 0;
UPDATE events SET payload = NULL WHERE id IN (777, 77777);
DELETE FROM events WHERE id IN (500, 50000, 99999);
INSERT INTO events VALUES (100001, 'login', '2024-02-13 00:00:00', 0.01, 'late event'),
                          (100002, 'view',  '2024-02-13 00:00:01', NULL, 'späte Ansicht');

COMMIT;
