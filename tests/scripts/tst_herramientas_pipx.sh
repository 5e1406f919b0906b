#!/usr/bin/env bash
# The pipx step of the set-up: what it installs, what it leaves alone and what it
# says when the package index cannot be reached, with a stand-in pipx on PATH.
set -uo pipefail
guion="$(cd "$(dirname "$0")/../.." && pwd)/scripts/herramientas-pipx"
trabajo="$(mktemp -d)"
trap 'rm -rf "$trabajo"' EXIT
unset SUDO_USER

mkdir -p "$trabajo/bin"
cat >"$trabajo/bin/pipx" <<'FALSO'
#!/usr/bin/env bash
# Keeps its installed packages in $PIPX_FALSO/instalados, listed as pipx
# does ("mvt 2.6.1"); "install" and "upgrade" fail while $PIPX_FALSO/sin-red
# exists, as with no route to the index.
echo "$*" >>"$PIPX_FALSO/llamadas"
case "$1" in
  list) [ "$2" = --short ] && cat "$PIPX_FALSO/instalados" 2>/dev/null; exit 0 ;;
  install)
    if [ -e "$PIPX_FALSO/sin-red" ]; then echo "ERROR: Could not find a version" >&2; exit 1; fi
    echo "$2 1.0.0" >>"$PIPX_FALSO/instalados"; exit 0 ;;
  upgrade)
    if [ -e "$PIPX_FALSO/sin-red" ]; then echo "ERROR: Could not find a version" >&2; exit 1; fi
    sed -i "s/^$2 .*/$2 2026.7.29/" "$PIPX_FALSO/instalados"; exit 0 ;;
esac
exit 2
FALSO
chmod +x "$trabajo/bin/pipx"

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}

# mvt as pipx leaves it in ~/.local/bin: download-iocs prints mvt's own records
# (through the tools' stand-in, which prints them as mvt does) and keeps the
# lists where mvt does; offline it logs the error and still ends with 0.
falso="$(cd "$(dirname "$0")/.." && pwd)/fakes/falso.py"
mvt_falso() {  # home
  mkdir -p "$1/.local/bin"
  cat >"$1/.local/bin/mvt-ios" <<MVT
#!/usr/bin/python3
import importlib.util, os, sys
origen = importlib.util.spec_from_file_location("falso", "$falso")
falso = importlib.util.module_from_spec(origen)
origen.loader.exec_module(falso)
with open(os.path.join(os.environ["PIPX_FALSO"], "mvt"), "a") as f:
    f.write(" ".join(sys.argv[1:]) + "\\n")
sys.stdout.write(falso.mvt_logo("2026.7.29"))
u = "mvt.common.updates"
if os.path.exists(os.path.join(os.environ["PIPX_FALSO"], "sin-red")):
    indice = "https://raw.githubusercontent.com/mvt-project/mvt-indicators/main/indicators.yaml"
    sys.stdout.write(falso.mvt_registro("ERROR", u, "Failed to retrieve indicators index from %s: %s" % (
        indice, "HTTPSConnectionPool(host='raw.githubusercontent.com', port=443): Max retries exceeded")))
    sys.exit(0)
listas = os.path.join(os.environ.get("XDG_DATA_HOME") or os.path.expanduser("~/.local/share"), "mvt", "indicators")
os.makedirs(listas, exist_ok=True)
ruta = os.path.join(listas, "raw.githubusercontent.com_AmnestyTech_investigations_master_2021-07-18_nso_pegasus.stix2")
open(ruta, "w").write("{}")
sys.stdout.write(falso.mvt_registro("", u, 'Downloaded indicators "%s" to %s' % (
    "NSO Group Pegasus Indicators of Compromise", ruta)))
MVT
  chmod +x "$1/.local/bin/mvt-ios"
}

correr() {  # case folder; runs the step with the stand-in first on PATH, in a home of its own
  export PIPX_FALSO="$trabajo/$1"
  mkdir -p "$PIPX_FALSO/casa"
  salida="$(env -u XDG_DATA_HOME HOME="$PIPX_FALSO/casa" PATH="$trabajo/bin:$PATH" "$guion" 2>&1)"
  estado=$?
}

# Both present: nothing is installed again and nothing is said.
mkdir -p "$trabajo/ya"
printf 'pymobiledevice3 4.14.0\nmvt 2.7.0\n' >"$trabajo/ya/instalados"
correr ya
comprobar "ya instaladas: sale bien" '[ $estado -eq 0 ]'
comprobar "ya instaladas: no reinstala" '! grep -q "^install" "$trabajo/ya/llamadas"'
comprobar "ya instaladas: no dice nada" '[ -z "$salida" ]'
comprobar "ya instaladas: mvt 2.7.0 no se actualiza" '! grep -q "^upgrade" "$trabajo/ya/llamadas"'

# An mvt older than 2.7.0 stops at the options the application gives it: it
# is upgraded, once.
mkdir -p "$trabajo/vieja"
printf 'pymobiledevice3 4.14.0\nmvt 2.6.1\n' >"$trabajo/vieja/instalados"
correr vieja
comprobar "mvt vieja: sale bien" '[ $estado -eq 0 ]'
comprobar "mvt vieja: se actualiza" '[ "$(grep -c "^upgrade mvt$" "$trabajo/vieja/llamadas")" -eq 1 ] && grep -q "^mvt 2026.7.29$" "$trabajo/vieja/instalados"'
comprobar "mvt vieja: no se reinstala" '! grep -q "^install" "$trabajo/vieja/llamadas"'
comprobar "mvt vieja: sin aviso de fallo" '! grep -q "No se ha podido" <<<"$salida"'
correr vieja
comprobar "mvt vieja: al día, no se vuelve a actualizar" '[ "$(grep -c "^upgrade" "$trabajo/vieja/llamadas")" -eq 1 ]'

# Offline: the set-up goes on and one line says what to run later.
mkdir -p "$trabajo/viejasinred"
printf 'pymobiledevice3 4.14.0\nmvt 2.6.1\n' >"$trabajo/viejasinred/instalados"
touch "$trabajo/viejasinred/sin-red"
correr viejasinred
comprobar "mvt vieja sin red: no falla el set-up" '[ $estado -eq 0 ]'
comprobar "mvt vieja sin red: una línea con la orden" '[ "$(grep -c "No se ha podido actualizar mvt 2.6.1" <<<"$salida")" -eq 1 ] && grep -q "ejecuta: pipx upgrade mvt$" <<<"$salida"'

# Offline with the old mvt in place and no lists: the set-up stops at the line
# that says the upgrade is needed; the old mvt is not run with options it lacks.
mkdir -p "$trabajo/viejasinlistas/casa"
printf 'pymobiledevice3 4.14.0\nmvt 2.6.1\n' >"$trabajo/viejasinlistas/instalados"
touch "$trabajo/viejasinlistas/sin-red"
mvt_falso "$trabajo/viejasinlistas/casa"
correr viejasinlistas
comprobar "mvt vieja sin red, sin listas: no falla el set-up" '[ $estado -eq 0 ]'
comprobar "mvt vieja sin red, sin listas: no ejecuta la mvt vieja" '[ ! -e "$trabajo/viejasinlistas/mvt" ]'
comprobar "mvt vieja sin red, sin listas: acaba en la línea de la 2.7.0" \
  'tail -n 1 <<<"$salida" | grep -q "necesita la 2.7.0 o posterior: cuando haya conexión, ejecuta: pipx upgrade mvt$" && ! grep -q "listas" <<<"$salida"'

# One present, index reachable: only the missing one is installed, and a second
# run installs nothing.
mkdir -p "$trabajo/una"
printf 'mvt 2026.7.29\n' >"$trabajo/una/instalados"
correr una
comprobar "instala la que falta" '[ "$(grep -c "^install" "$trabajo/una/llamadas")" -eq 1 ] && grep -q "^install pymobiledevice3$" "$trabajo/una/llamadas"'
comprobar "instalada ahora: sin aviso de fallo" '! grep -q "No se ha podido" <<<"$salida"'
correr una
comprobar "segunda pasada: nada que instalar" '[ "$(grep -c "^install" "$trabajo/una/llamadas")" -eq 1 ]'

# Both present among many others, a listing longer than a pipe holds: neither is
# taken for missing (a match that stops reading early must not count as none).
mkdir -p "$trabajo/muchas"
{ printf 'mvt 2026.7.29\n'; seq -f 'paquete%g 1.0' 1 10000; printf 'pymobiledevice3 4.14.0\n'; } >"$trabajo/muchas/instalados"
correr muchas
comprobar "muchas instaladas: ninguna se reinstala" '! grep -q "^install" "$trabajo/muchas/llamadas"'

# Index unreachable: the set-up goes on (exit 0) and one line says what to run later.
mkdir -p "$trabajo/sinred"
touch "$trabajo/sinred/sin-red"
correr sinred
comprobar "sin índice: no falla el set-up" '[ $estado -eq 0 ]'
comprobar "sin índice: intentó las dos" '[ "$(grep -c "^install" "$trabajo/sinred/llamadas")" -eq 2 ]'
comprobar "sin índice: una línea con las órdenes exactas, las listas de mvt incluidas" '[ "$(grep -c "No se ha podido instalar" <<<"$salida")" -eq 1 ] && grep -qF "ejecuta: pipx install pymobiledevice3 && pipx install mvt && ~/.local/bin/mvt-ios download-iocs" <<<"$salida"'
comprobar "sin índice: las dos nombradas como se dice en español" 'grep -q "^No se ha podido instalar pymobiledevice3 ni mvt con pipx" <<<"$salida"'

# Index unreachable with mvt already there: the line names only what is missing.
mkdir -p "$trabajo/sinredconmvt"
printf 'mvt 2.5.4\n' >"$trabajo/sinredconmvt/instalados"
touch "$trabajo/sinredconmvt/sin-red"
correr sinredconmvt
comprobar "sin índice, mvt ya instalado: solo pymobiledevice3" 'grep -q "^No se ha podido instalar pymobiledevice3 con pipx.*ejecuta: pipx install pymobiledevice3$" <<<"$salida"'

# mvt installed and no lists yet: they are brought once, without mvt's own update checks.
mkdir -p "$trabajo/listas/casa"
printf 'pymobiledevice3 4.14.0\nmvt 2.7.0\n' >"$trabajo/listas/instalados"
mvt_falso "$trabajo/listas/casa"
correr listas
comprobar "listas: trae las listas" '[ "$(cat "$trabajo/listas/mvt")" = "--disable-update-check --disable-indicator-update-check download-iocs" ]'
comprobar "listas: guardadas donde mvt las busca" 'ls "$trabajo/listas/casa/.local/share/mvt/indicators/"*.stix2 >/dev/null'
comprobar "listas: sin aviso de fallo" '! grep -q "No se han podido" <<<"$salida"'
correr listas
comprobar "listas: ya están, no vuelve a traerlas" '[ "$(wc -l <"$trabajo/listas/mvt")" -eq 1 ]'

# Offline: mvt ends with 0 having brought nothing; one line says what to run later.
mkdir -p "$trabajo/listassinred/casa"
printf 'pymobiledevice3 4.14.0\nmvt 2.7.0\n' >"$trabajo/listassinred/instalados"
touch "$trabajo/listassinred/sin-red"
mvt_falso "$trabajo/listassinred/casa"
correr listassinred
comprobar "listas sin red: no falla el set-up" '[ $estado -eq 0 ]'
comprobar "listas sin red: una línea con la orden, por su ruta" '[ "$(grep -c "No se han podido traer las listas" <<<"$salida")" -eq 1 ] && grep -qF "ejecuta: ~/.local/bin/mvt-ios download-iocs" <<<"$salida"'

# No pipx at all: says how to get it, and does not fail.
mkdir -p "$trabajo/sinpipx"
for orden in bash env id getent cut grep mktemp rm timeout; do
  ln -s "$(command -v "$orden")" "$trabajo/sinpipx/$orden"
done
salida="$(PATH="$trabajo/sinpipx" "$trabajo/sinpipx/bash" "$guion" 2>&1)"
estado=$?
comprobar "sin pipx: no falla" '[ $estado -eq 0 ]'
comprobar "sin pipx: dice cómo instalarlo, y las listas de mvt por su ruta" 'grep -q "apt-get install pipx.*pipx install mvt && ~/.local/bin/mvt-ios download-iocs\"*$" <<<"$salida"'

echo "$pasadas passed, $fallos failed"
[ $fallos -eq 0 ]
