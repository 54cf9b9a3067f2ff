#!/usr/bin/env python3
"""Remakes the INI fixtures as Windows programs write them: a terms file saved by Notepad in the
Windows code page (Windows-1252) and in "Unicode" (UTF-16 little-endian with a byte-order mark),
and a settings file in UTF-16 big-endian. Run from anywhere; the files land next to this script."""
import os

here = os.path.dirname(os.path.abspath(__file__))

TERMS = (
    "[Jargon]\r\n"
    "Opdrachtgever=Klant\u2019s \u20ac\r\n"
    "Werklocatie=Plaats \u2013 buiten\r\n"
    "Monteur=\"Chauffeur \"\r\n"
    "Code=  Caf\u00e9  \r\n"
)

SETTINGS = (
    "[SYNC]\r\n"
    "DEV0=Kantoor\r\n"
    "DEV1=\"Jan \"\r\n"
    "ACT1=1\r\n"
    "[MAIL]\r\n"
    "ONDERWERP=Werkbon \u2013 \u20ac\r\n"
)

def write(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)

write("jargon-windows1252.ini", TERMS.encode("cp1252"))
write("jargon-utf16le.ini", b"\xff\xfe" + TERMS.encode("utf-16-le"))
write("klusvel-utf16be.ini", b"\xfe\xff" + SETTINGS.encode("utf-16-be"))
