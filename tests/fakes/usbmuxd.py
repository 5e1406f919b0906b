#!/usr/bin/python3
"""A stand-in usbmuxd with one iPhone, to see what the real libimobiledevice
tools print before writing a scenario for them.

    python3 tests/fakes/usbmuxd.py /tmp/mux.sock 00008110-000A1B2C3D4E5F60 PasswordProtected &
    USBMUXD_SOCKET_ADDRESS=UNIX:/tmp/mux.sock HOME=/tmp/vacio idevicebackup2 -u 00008110-000A1B2C3D4E5F60 backup /tmp/c

The iPhone is listed and its lockdownd answers QueryType and GetValue; having
no pair record, the tool asks to pair, and the answer is the error given
(PasswordProtected, UserDeniedPairing, PairingDialogResponsePending, …). That
gets the tools as far as the lockdown step; nothing here speaks the backup
protocol. It needs openssl for the iPhone's public key.
"""
import os
import plistlib
import socket
import struct
import subprocess
import sys
import threading

RUTA, UDID, ERROR = sys.argv[1], sys.argv[2], sys.argv[3]
CLAVE = subprocess.run(
    "openssl genrsa -traditional 2048 2>/dev/null | openssl rsa -RSAPublicKey_out 2>/dev/null",
    shell=True, check=True, capture_output=True).stdout
VALORES = {"ProductVersion": "17.5", "DevicePublicKey": CLAVE, "DeviceName": "iPhone de Ana",
           "WiFiAddress": "aa:bb:cc:dd:ee:ff"}


def recibir(c, n):
    b = b""
    while len(b) < n:
        t = c.recv(n - len(b))
        if not t:
            raise EOFError
        b += t
    return b


def a_usbmuxd(c, tag, d):
    p = plistlib.dumps(d)
    c.sendall(struct.pack("<IIII", 16 + len(p), 1, 8, tag) + p)


def lockdownd(c):
    while True:
        q = plistlib.loads(recibir(c, struct.unpack(">I", recibir(c, 4))[0]))
        r = {"Request": q.get("Request")}
        if q.get("Request") == "QueryType":
            r["Type"] = "com.apple.mobile.lockdown"
        elif q.get("Request") == "GetValue" and q.get("Key") in VALORES:
            r["Key"] = q["Key"]
            r["Value"] = VALORES[q["Key"]]
        elif q.get("Request") == "GetValue":
            r["Error"] = "MissingValue"
        else:
            r["Error"] = ERROR
        p = plistlib.dumps(r)
        c.sendall(struct.pack(">I", len(p)) + p)


def atender(c):
    try:
        while True:
            largo, _, _, tag = struct.unpack("<IIII", recibir(c, 16))
            tipo = plistlib.loads(recibir(c, largo - 16)).get("MessageType")
            if tipo == "ListDevices":
                a_usbmuxd(c, tag, {"DeviceList": [{"DeviceID": 1, "MessageType": "Attached", "Properties": {
                    "ConnectionType": "USB", "DeviceID": 1, "LocationID": 0, "ProductID": 0x12a8,
                    "SerialNumber": UDID}}]})
            elif tipo == "Connect":
                a_usbmuxd(c, tag, {"MessageType": "Result", "Number": 0})
                return lockdownd(c)
            elif tipo == "ReadPairRecord":
                a_usbmuxd(c, tag, {"MessageType": "Result", "Number": 2})
            elif tipo == "ReadBUID":
                a_usbmuxd(c, tag, {"BUID": "00000000-1111-2222-3333-444444444444"})
            else:
                a_usbmuxd(c, tag, {"MessageType": "Result", "Number": 0})
    except EOFError:
        pass
    finally:
        c.close()


if os.path.exists(RUTA):
    os.unlink(RUTA)
servidor = socket.socket(socket.AF_UNIX)
servidor.bind(RUTA)
servidor.listen(5)
while True:
    cliente, _ = servidor.accept()
    threading.Thread(target=atender, args=(cliente,), daemon=True).start()
