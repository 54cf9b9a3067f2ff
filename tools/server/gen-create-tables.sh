#!/bin/sh
# Writes the SQL that creates the synchronisation server's tables: for device 0 (the desktop's
# inbox) and devices 1 to N (default 10), one work-order table "kl", one client table "og" and one
# part table "od" each. Usage: gen-create-tables.sh [N] > create-tables.sql
#
# Text is stored as utf8mb4 so that whatever a device writes arrives whole. The key `id` uses a
# binary collation: record IDs differ in letter case only ("...a01" and "...A01" are two records),
# and the default collations would call them equal.
set -eu
n=${1:-10}
case $n in '' | *[!0-9]*) echo "usage: $0 [number of devices]" >&2; exit 2 ;; esac

seq_cols() { # prefix from to type
    i=$2
    while [ "$i" -le "$3" ]; do printf '  `%s%d` %s,\n' "$1" "$i" "$4"; i=$((i + 1)); done
}

kl() {
    printf 'CREATE TABLE IF NOT EXISTS `kl%d` (\n' "$1"
    printf '  `id` VARCHAR(15) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,\n'
    printf '  `bonnr` VARCHAR(20),\n'
    printf '  `datum` VARCHAR(10),\n'
    for c in opdrachtgever contactpers email adres pcplaats projectnr opdrachtnr code werklocatie; do
        printf '  `%s` VARCHAR(100),\n' "$c"
    done
    printf '  `werkzh` MEDIUMTEXT,\n  `opm` MEDIUMTEXT,\n'
    printf '  `werkzh1` VARCHAR(255),\n  `werkzh2` VARCHAR(255),\n'
    seq_cols tw 1 10 BOOLEAN
    seq_cols twd 7 10 'VARCHAR(50)'
    seq_cols dag 1 7 'VARCHAR(10)'
    seq_cols werk 1 7 DOUBLE
    seq_cols over 1 7 DOUBLE
    seq_cols reis 1 7 DOUBLE
    seq_cols km 1 7 INT
    seq_cols bestelnr 1 13 'VARCHAR(50)'
    seq_cols aantal 1 13 INT
    seq_cols omschr 1 13 'VARCHAR(255)'
    seq_cols prijs 1 13 DOUBLE
    printf '  `numodd` INT,\n'
    printf '  `handtekening` LONGBLOB,\n  `handtekening2` LONGBLOB,\n'
    printf '  `ondertekend` BOOLEAN,\n'
    seq_cols foto 1 4 'VARCHAR(255)'
    printf '  `numfoto` INT,\n'
    for c in uurprijswerk uurprijsover uurprijsreis kmprijs percob; do printf '  `%s` DOUBLE,\n' "$c"; done
    printf '  `autocomp` BOOLEAN,\n  `prijsinc` BOOLEAN,\n'
    printf '  `monteur` VARCHAR(50),\n'
    printf '  `numnodig` INT,\n'
    printf '  PRIMARY KEY (`id`)\n'
    printf ') ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;\n\n'
}

og() {
    printf 'CREATE TABLE IF NOT EXISTS `og%d` (\n' "$1"
    printf '  `id` VARCHAR(15) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,\n'
    for c in naam contactpers email adres pc plaats land btwnr debnr telnr mobnr; do
        printf '  `%s` VARCHAR(100),\n' "$c"
    done
    for c in uurprijswerk uurprijsover uurprijsreis kmprijs percob; do printf '  `%s` DOUBLE,\n' "$c"; done
    printf '  `autocomp` BOOLEAN,\n  `prijsinc` BOOLEAN,\n'
    printf '  PRIMARY KEY (`id`)\n'
    printf ') ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;\n\n'
}

od() {
    printf 'CREATE TABLE IF NOT EXISTS `od%d` (\n' "$1"
    printf '  `id` VARCHAR(15) CHARACTER SET utf8mb4 COLLATE utf8mb4_bin NOT NULL,\n'
    printf '  `bestelnr` VARCHAR(50),\n  `omschr` VARCHAR(255),\n  `prijs` DOUBLE,\n'
    printf '  PRIMARY KEY (`id`)\n'
    printf ') ENGINE=InnoDB DEFAULT CHARSET=utf8mb4 COLLATE=utf8mb4_unicode_ci;\n\n'
}

printf -- '-- Server tables of Klusvel DeskTop for device 0 (the desktop) and devices 1 to %d.\n' "$n"
printf -- '-- Made by tools/server/gen-create-tables.sh; run it inside the account'"'"'s database.\n\n'
printf 'SET NAMES utf8mb4;\n\n'
d=0
while [ "$d" -le "$n" ]; do
    kl "$d"; og "$d"; od "$d"
    d=$((d + 1))
done
