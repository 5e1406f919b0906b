#!/usr/bin/python3
"""Stand-in for every outside tool and for the device engine.

The tool is told by the name it was started under (a link to this file):
idevice_id, ideviceinfo, idevicebackup2, pymobiledevice3, mvt-ios, systemctl,
systemd-inhibit, notify-send, secret-tool, passwd, motor; python3/python running
motor.py acts as the engine too. What it does comes from the scenario folder named by
BREZAL_FALSOS_ESCENARIO; every start is recorded there. See README.md.
"""
import json
import os
import shutil
import signal
import sys
import tempfile
import time
import uuid

SECRETOS = ("PASSWORD", "CLAVE", "TOKEN", "SECRET")


def nombre_y_argumentos():
    nombre = os.path.basename(sys.argv[0])
    args = sys.argv[1:]
    if nombre.startswith("python") and args and args[0].endswith("motor.py"):
        return "motor", args[1:]
    return nombre, args


def escenario(carpeta, nombre):
    ruta = os.path.join(carpeta, nombre + ".json")
    try:
        with open(ruta, encoding="utf-8") as f:
            return json.load(f)
    except FileNotFoundError:
        return {}


def casa(caso, args):
    if "args" in caso and caso["args"] != args:
        return False
    pre = caso.get("prefijo")
    if pre is not None and args[: len(pre)] != pre:
        return False
    for a in caso.get("contiene", []):
        if a not in args:
            return False
    # A secret given to the tool through its environment is compared here and
    # never written anywhere.
    for variable, valor in caso.get("entorno", {}).items():
        if os.environ.get(variable) != valor:
            return False
    return True


def registrar(carpeta, entrada):
    with open(os.path.join(carpeta, "llamadas.jsonl"), "a", encoding="utf-8") as f:
        f.write(json.dumps(entrada, ensure_ascii=False) + "\n")
        f.flush()


def listas_de(args):
    listas = {}
    for a in args:
        if a.endswith(".txt") and os.path.isfile(a):
            try:
                with open(a, encoding="utf-8", errors="replace") as f:
                    listas[a] = f.read().splitlines()
            except OSError:
                pass
    return listas


def escribir(flujo, texto):
    flujo.write(texto)
    flujo.flush()


def main():
    nombre, args = nombre_y_argumentos()
    carpeta = os.environ.get("BREZAL_FALSOS_ESCENARIO")
    if not carpeta:
        sys.stderr.write("falso: BREZAL_FALSOS_ESCENARIO sin poner\n")
        return 97
    pid = os.getpid()
    entorno = {
        "CONFIRMADO": os.environ.get("CONFIRMADO"),
        "PYTHONUNBUFFERED": os.environ.get("PYTHONUNBUFFERED"),
        "PATH": os.environ.get("PATH"),
    }
    secretos = sorted(k for k in os.environ if any(s in k.upper() for s in SECRETOS))
    vacios = [k for k in secretos if os.environ[k] == ""]
    registrar(carpeta, {"herramienta": nombre, "pid": pid, "argv": args, "entorno": entorno,
                        "secretos": secretos, "secretos_vacios": vacios, "listas": listas_de(args), "cwd": os.getcwd()})

    casos = escenario(carpeta, nombre).get("casos", [])
    caso = next((c for c in casos if casa(c, args)), {})
    temporal = os.environ.get("BREZAL_FALSOS_TMP") or tempfile.gettempdir()
    return jugar(caso, carpeta, nombre, pid, temporal, args)


def jugar(caso, carpeta, nombre, pid, temporal, args):
    for paso in caso.get("pasos", []):
        if "linea" in paso:
            escribir(sys.stdout, paso["linea"] + "\n")
        elif "crudo" in paso:
            escribir(sys.stdout, paso["crudo"])
        elif "error" in paso:
            escribir(sys.stderr, paso["error"])
        elif "hex" in paso:
            sys.stdout.buffer.write(bytes.fromhex(paso["hex"]))
            sys.stdout.buffer.flush()
        elif "json" in paso:
            escribir(sys.stdout, json.dumps(paso["json"], ensure_ascii=False) + "\n")
        elif "datos" in paso:
            ruta = paso.get("ruta") or os.path.join(temporal, "falso-" + uuid.uuid4().hex + ".json")
            with open(ruta, "w", encoding="utf-8") as f:
                json.dump(paso["datos"], f, ensure_ascii=False)
            aviso = dict(paso.get("aviso", {}))
            aviso["fichero_datos"] = ruta
            escribir(sys.stdout, json.dumps(aviso, ensure_ascii=False) + "\n")
        elif "leer" in paso:
            for _ in range(int(paso["leer"])):
                linea = sys.stdin.readline()
                if not linea:
                    break
                registrar(carpeta, {"herramienta": nombre, "pid": pid, "entrada": linea.rstrip("\n")})
        elif "exigir" in paso:
            # Reads as many lines as are expected; on any other input the
            # tool plays "si_no" instead of the rest, as a tool that refuses.
            esperadas = list(paso["exigir"])
            leidas = []
            for _ in esperadas:
                linea = sys.stdin.readline()
                if not linea:
                    break
                leidas.append(linea.rstrip("\n"))
                registrar(carpeta, {"herramienta": nombre, "pid": pid, "entrada": leidas[-1]})
            if leidas != esperadas:
                return jugar(paso.get("si_no", {}), carpeta, nombre, pid, temporal, args)
        elif "copiar" in paso:
            # Writes where the engine would: a file or a folder's tree, to the
            # path "a" or to the path given as argument "a_argumento".
            destino = args[int(paso["a_argumento"])] if "a_argumento" in paso else paso["a"]
            if os.path.isdir(paso["copiar"]):
                shutil.copytree(paso["copiar"], destino, symlinks=True, dirs_exist_ok=True)
            else:
                shutil.copyfile(paso["copiar"], destino)
        elif "senal" in paso:
            os.kill(os.getpid(), int(paso["senal"]))
        elif "dormir" in paso:
            time.sleep(float(paso["dormir"]))
        elif "colgar" in paso:
            while True:
                time.sleep(3600)
        elif "sordo" in paso:
            # idevicebackup2 catches SIGTERM and SIGINT, says so and only
            # sets a flag that its password prompt never looks at.
            def oido(_senal, _marco):
                escribir(sys.stderr, "Exiting...\n")
            signal.signal(signal.SIGTERM, oido)
            signal.signal(signal.SIGINT, oido)
    return int(caso.get("estado", 0))


if __name__ == "__main__":
    sys.exit(main())
