-- Demo database of the command line tool: every kind of value.
PRAGMA foreign_keys = ON;
BEGIN;
CREATE TABLE customers (
  id INTEGER PRIMARY KEY,
  name VARCHAR(40) NOT NULL,
  city VARCHAR(30),
  credit NUMERIC(10,2),
  balance CURRENCY,
  rating REAL,
  since DATE,
  last_call TIME,
  updated DATETIME,
  active BOOLEAN,
  notes MEMO,
  logo GRAPHIC
);
INSERT INTO customers VALUES (1, 'Alpha Trading', 'Boston', 1500.5, '1234.56', 4.5, '2001-02-03', '09:15:00', '2024-05-06 07:08:09', 1, 'Long-standing customer.
Pays on time.', X'424DF600000000000000360000002800000008000000080000000100180000000000C0000000130B0000130B00000000000000000000000080200080400080600080800080A00080C00080E00080002080202080402080602080802080A02080C02080E02080004080204080404080604080804080A04080C04080E04080006080206080406080606080806080A06080C06080E06080008080208080408080608080808080A08080C08080E0808000A08020A08040A08060A08080A080A0A080C0A080E0A08000C08020C08040C08060C08080C080A0C080C0C080E0C08000E08020E08040E08060E08080E080A0E080C0E080E0E080');
INSERT INTO customers VALUES (2, 'Bäcker & Söhne', 'München', 0, '-12.5', 3.25, '1999-12-31', '23:59:59', '2023-01-01 00:00:00', 0, 'Umlauts: äöü ß', NULL);
INSERT INTO customers VALUES (3, 'O''Neil "Quotes" Ltd', 'Dublin', 250, '0', NULL, '2010-10-10', '12:00:00', '2010-10-10 12:00:00', 1, 'Comma, semicolon; tab	here', NULL);
INSERT INTO customers VALUES (4, 'Ωμέγα Σύστημα', 'Αθήνα', 99999.99, '100', 5.0, '2020-02-29', '06:30:00', '2020-02-29 06:30:00', 1, 'Greek text', NULL);
INSERT INTO customers VALUES (5, 'Привет Мир', 'Москва', NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL, NULL);
INSERT INTO customers VALUES (6, '日本商事', '東京', 3000, '3000.75', 2.0, '1970-01-01', '00:00:01', '1970-01-01 00:00:01', 0, 'CJK text 日本語', NULL);
INSERT INTO customers VALUES (7, '<Markup> & Co', 'Paris', 12.34, '12.34', 1.5, '2015-07-14', '14:07:00', '2015-07-14 14:07:00', 1, '<b>not bold</b> & {braces} \ backslash', NULL);
INSERT INTO customers VALUES (8, '''); DROP TABLE customers; --', 'Nowhere', -1, '-1', 0.0, '2000-01-01', '00:00:00', '2000-01-01 00:00:00', 0, 'Hostile text', NULL);
INSERT INTO customers VALUES (9, 'Émoji 😀 Inc', 'Lyon', 7.5, '7.50', 3.75, '2022-12-25', '18:45:30', '2022-12-25 18:45:30', 1, 'Beyond the BMP: 😀', NULL);
INSERT INTO customers VALUES (10, 'Line
Break Corp', 'Oslo', 1000000.0, '1000000', 4.0, '2005-05-05', '05:05:05', '2005-05-05 05:05:05', 1, 'Multi
line
note', NULL);
CREATE TABLE orders (
  order_no INTEGER PRIMARY KEY,
  customer_id INTEGER REFERENCES customers(id),
  ordered DATE,
  amount NUMERIC(12,2),
  item VARCHAR(30)
);
INSERT INTO orders VALUES (1, 1, '2024-02-02', 162.59, 'Gadget');
INSERT INTO orders VALUES (2, 1, '2024-03-03', 76.27, 'Sprocket');
INSERT INTO orders VALUES (3, 1, '2024-04-04', 325.82, 'Gizmo');
INSERT INTO orders VALUES (4, 2, '2024-05-05', 37.15, 'Doohickey');
INSERT INTO orders VALUES (5, 2, '2024-06-06', 268.41, 'Widget');
INSERT INTO orders VALUES (6, 2, '2024-07-07', 183.48, 'Gadget');
INSERT INTO orders VALUES (7, 3, '2024-08-08', 29.94, 'Sprocket');
INSERT INTO orders VALUES (8, 3, '2024-09-09', 254.21, 'Gizmo');
INSERT INTO orders VALUES (9, 3, '2024-10-10', 19.71, 'Doohickey');
INSERT INTO orders VALUES (10, 4, '2024-11-11', 217.39, 'Widget');
INSERT INTO orders VALUES (11, 4, '2024-12-12', 35.86, 'Gadget');
INSERT INTO orders VALUES (12, 4, '2024-01-13', 46.27, 'Sprocket');
INSERT INTO orders VALUES (13, 5, '2024-02-14', 212.84, 'Gizmo');
INSERT INTO orders VALUES (14, 5, '2024-03-15', 413.6, 'Doohickey');
INSERT INTO orders VALUES (15, 5, '2024-04-16', 62.78, 'Widget');
INSERT INTO orders VALUES (16, 6, '2024-05-17', 112.4, 'Gadget');
INSERT INTO orders VALUES (17, 6, '2024-06-18', 314.09, 'Sprocket');
INSERT INTO orders VALUES (18, 6, '2024-07-19', 473.91, 'Gizmo');
INSERT INTO orders VALUES (19, 7, '2024-08-20', 288.97, 'Doohickey');
INSERT INTO orders VALUES (20, 7, '2024-09-21', 198.94, 'Widget');
INSERT INTO orders VALUES (21, 7, '2024-10-22', 488.15, 'Gadget');
INSERT INTO orders VALUES (22, 8, '2024-11-23', 24.24, 'Sprocket');
INSERT INTO orders VALUES (23, 8, '2024-12-24', 429.38, 'Gizmo');
INSERT INTO orders VALUES (24, 8, '2024-01-25', 145.52, 'Doohickey');
INSERT INTO orders VALUES (25, 9, '2024-02-26', 72.98, 'Widget');
INSERT INTO orders VALUES (26, 9, '2024-03-27', 59.78, 'Gadget');
INSERT INTO orders VALUES (27, 9, '2024-04-01', 154.93, 'Sprocket');
INSERT INTO orders VALUES (28, 10, '2024-05-02', 408.25, 'Gizmo');
INSERT INTO orders VALUES (29, 10, '2024-06-03', 91.18, 'Doohickey');
INSERT INTO orders VALUES (30, 10, '2024-07-04', 291.22, 'Widget');
COMMIT;
