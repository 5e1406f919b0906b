#!/usr/bin/python3
"""Stand-in for every outside tool and for the device engine.

The tool is told by the name it was started under (a link to this file):
idevice_id, ideviceinfo, idevicebackup2, pymobiledevice3, mvt-ios, systemctl,
systemd-inhibit, notify-send, secret-tool, passwd, motor; python3/python running
motor.py acts as the engine too. What it does comes from the scenario folder named by
BREZAL_FALSOS_ESCENARIO; every start is recorded there. See README.md.
"""
import datetime
import json
import os
import plistlib
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import uuid

SECRETOS = ("PASSWORD", "CLAVE", "TOKEN", "SECRET")
# The variables recorded with their values: what the tool is told, and what
# shapes its output.
ENTORNO = ("CONFIRMADO", "PYTHONUNBUFFERED", "PATH", "FORCE_COLOR", "NO_COLOR", "CLICOLOR_FORCE", "COLUMNS",
           "LINES", "TERM", "TTY_COMPATIBLE", "TMPDIR", "TEMP", "TMP")
# Set in the environment of a worker the tool starts: the steps it plays.
NIETO = "BREZAL_FALSOS_NIETO"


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


# mvt prints through rich on standard output; on a pipe rich wraps at 80
# columns: between words, a word too long for a line alone on lines of its
# own cut at the width, and the spaces at a break left at the line's end.
MVT_ANCHO = 80


def mvt_envolver(texto, ancho=MVT_ANCHO):
    cortes = []
    posicion = 0
    for palabra in re.finditer(r"\s*\S+\s*", texto):
        inicio, largo = palabra.start(), len(palabra.group(0).rstrip())
        if posicion + largo > ancho:
            if largo > ancho:
                trozos = len(palabra.group(0))
                resto = trozos % ancho or ancho
                primeros = [ancho] * ((trozos - resto) // ancho)
                for n in primeros:
                    if inicio:
                        cortes.append(inicio)
                    inicio += n
                if inicio:
                    cortes.append(inicio)
                posicion = resto
            elif posicion and inicio:
                cortes.append(inicio)
                posicion = len(palabra.group(0))
        else:
            posicion += len(palabra.group(0))
    lineas = [texto[a:b] for a, b in zip([0] + cortes, cortes + [len(texto)])]
    return [l[: max(ancho, len(l.rstrip()))] for l in lineas]


def mvt_registro(nivel, origen, mensaje):
    """One log record as mvt's handler prints it: the level in a column of 14.
    Each line of a message of several (a traceback after a logged exception)
    is wrapped apart."""
    texto = f"{nivel:<14} [{origen}] {mensaje}"
    return "".join(l + "\n" for parte in texto.split("\n") for l in mvt_envolver(parte))


def mvt_panel(titulo, lineas):
    dentro = MVT_ANCHO - 2
    cabeza = f" {titulo} "
    izquierda = (dentro - len(cabeza)) // 2
    salida = "\n\u256d" + "\u2500" * izquierda + cabeza + "\u2500" * (dentro - izquierda - len(cabeza)) + "\u256e\n"
    for l in lineas:
        for trozo in (mvt_envolver(l, dentro - 2) if l else [""]):
            salida += "\u2502 " + trozo.rstrip().ljust(dentro - 2) + " \u2502\n"
    return salida + "\u2570" + "\u2500" * dentro + "\u256f\n"


MVT_AYUDA = ("Please seek reputable expert help if you have serious concerns about a possible spyware attack. "
             "Such support is available to human rights defenders and civil society through Amnesty "
             "International's Security Lab at https://securitylab.amnesty.org/get-help/?c=mvt")


def mvt_resumen(cuentas):
    """The closing panels of a check: the alerts by severity, then the note or warning."""
    niveles = ["INFORMATIONAL", "LOW", "MEDIUM", "HIGH", "CRITICAL"]
    salida = mvt_panel("ALERTS", [f"MVT produced {n} {nivel} alerts." for nivel, n in zip(niveles, cuentas)])
    if cuentas[3] > 0 or cuentas[4] > 0:
        return salida + mvt_panel("WARNING", [
            "MVT produced HIGH or CRITICAL alerts. Only expert review can confirm if the detected "
            "indicators are signs of an attack.", "", MVT_AYUDA])
    return salida + mvt_panel("NOTE", ["The lack of severe alerts does not equate to a clean bill of health.", "",
                                       MVT_AYUDA])


def mvt_logo(version):
    return f"\n\n        MVT - Mobile Verification Toolkit\n                https://mvt.re\n" \
           f"                Version: {version}\n\n\n"


def main():
    nombre, args = nombre_y_argumentos()
    carpeta = os.environ.get("BREZAL_FALSOS_ESCENARIO")
    if not carpeta:
        sys.stderr.write("falso: BREZAL_FALSOS_ESCENARIO sin poner\n")
        return 97
    pid = os.getpid()
    temporal = os.environ.get("BREZAL_FALSOS_TMP") or tempfile.gettempdir()
    nieto = os.environ.pop(NIETO, None)
    if nieto is not None:
        # A worker the tool started: plays its own steps, records only itself.
        papel = json.loads(nieto)
        return jugar(papel["caso"], carpeta, papel["nombre"], pid, temporal, args)
    entorno = {v: os.environ.get(v) for v in ENTORNO}
    secretos = sorted(k for k in os.environ if any(s in k.upper() for s in SECRETOS))
    vacios = [k for k in secretos if os.environ[k] == ""]
    registrar(carpeta, {"herramienta": nombre, "pid": pid, "argv": args, "entorno": entorno,
                        "temporal": tempfile.gettempdir(), "secretos": secretos, "secretos_vacios": vacios,
                        "listas": listas_de(args), "cwd": os.getcwd()})

    casos = escenario(carpeta, nombre).get("casos", [])
    caso = next((c for c in casos if casa(c, args)), {})
    return jugar(caso, carpeta, nombre, pid, temporal, args)


def jugar(caso, carpeta, nombre, pid, temporal, args):
    retenida = []
    for paso in caso.get("pasos", []):
        if "linea" in paso:
            escribir(sys.stdout, paso["linea"] + "\n")
        elif "crudo" in paso:
            escribir(sys.stdout, paso["crudo"])
        elif "error" in paso:
            escribir(sys.stderr, paso["error"])
        elif "mvt" in paso:
            escribir(sys.stdout, mvt_registro(*paso["mvt"]))
        elif "mvt_logo" in paso:
            escribir(sys.stdout, mvt_logo(paso["mvt_logo"]))
        elif "mvt_resumen" in paso:
            escribir(sys.stdout, mvt_resumen(paso["mvt_resumen"]))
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
        elif "instantanea" in paso:
            # What the iPhone leaves in its backup folder (DIR/UDID) as a
            # backup goes: Status.plist with its SnapshotState, "finished"
            # only once the backup is whole. Other commands write nothing.
            if "backup" in args and "-u" in args:
                carpeta_copia = os.path.join(args[-1], args[args.index("-u") + 1])
                os.makedirs(carpeta_copia, exist_ok=True)
                ahora = datetime.datetime.now(datetime.timezone.utc).replace(tzinfo=None)
                estado = {"BackupState": "new", "Date": ahora, "IsFullBackup": False,
                          "SnapshotState": paso["instantanea"],
                          "UUID": "9B0F1D4E-27A3-4C55-9A1E-3D2B8F6C1A70", "Version": "3.3"}
                # Some iPhones leave a finished status without its Date.
                if paso.get("sin_fecha"):
                    del estado["Date"]
                with open(os.path.join(carpeta_copia, "Status.plist"), "wb") as f:
                    plistlib.dump(estado, f)
        elif "copiar" in paso:
            # Writes where the engine would: a file or a folder's tree, to the
            # path "a" or to the path given as argument "a_argumento".
            destino = args[int(paso["a_argumento"])] if "a_argumento" in paso else paso["a"]
            if os.path.isdir(paso["copiar"]):
                shutil.copytree(paso["copiar"], destino, symlinks=True, dirs_exist_ok=True)
            else:
                shutil.copyfile(paso["copiar"], destino)
        elif "temporal" in paso:
            # A library's temporary copy left behind, as NamedTemporaryFile
            # with delete=False leaves it: in the folder TMPDIR names.
            with tempfile.NamedTemporaryFile(suffix=paso["temporal"], delete=False) as f:
                f.write(b"SQLite format 3\0")
            registrar(carpeta, {"herramienta": nombre, "pid": pid, "temporal_dejado": f.name})
        elif "nieto" in paso:
            # A worker process of the tool's own (a Python subprocess), which
            # plays its steps on its own while the tool goes on; with
            # "cerrar_descriptores" false it keeps every descriptor the tool
            # inherited.
            env = dict(os.environ)
            env[NIETO] = json.dumps({"nombre": nombre, "caso": paso["nieto"]})
            trabajador = subprocess.Popen([sys.executable, os.path.realpath(__file__)] + args, env=env,
                                          close_fds=paso.get("cerrar_descriptores", True), stdin=subprocess.DEVNULL,
                                          stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            registrar(carpeta, {"herramienta": nombre, "pid": pid, "nieto": trabajador.pid})
        elif "memoria" in paso:
            # Holds that many MiB, every page written: a process that holds
            # them takes a while to die, its files still open meanwhile.
            retenida.append(b"\x01" * (int(paso["memoria"]) << 20))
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
