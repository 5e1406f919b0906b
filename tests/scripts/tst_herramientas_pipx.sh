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
# Keeps its installed packages in $PIPX_FALSO/instalados; "install" fails while
# $PIPX_FALSO/sin-red exists, as with no route to the index.
echo "$*" >>"$PIPX_FALSO/llamadas"
case "$1" in
  list) [ "$2" = --short ] && cat "$PIPX_FALSO/instalados" 2>/dev/null; exit 0 ;;
  install)
    if [ -e "$PIPX_FALSO/sin-red" ]; then echo "ERROR: Could not find a version" >&2; exit 1; fi
    echo "$2 1.0.0" >>"$PIPX_FALSO/instalados"; exit 0 ;;
esac
exit 2
FALSO
chmod +x "$trabajo/bin/pipx"

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}

correr() {  # case folder; runs the step with the stand-in first on PATH
  export PIPX_FALSO="$trabajo/$1"
  mkdir -p "$PIPX_FALSO"
  salida="$(PATH="$trabajo/bin:$PATH" "$guion" 2>&1)"
  estado=$?
}

# Both present: nothing is installed again and nothing is said.
mkdir -p "$trabajo/ya"
printf 'pymobiledevice3 4.14.0\nmvt 2.5.4\n' >"$trabajo/ya/instalados"
correr ya
comprobar "ya instaladas: sale bien" '[ $estado -eq 0 ]'
comprobar "ya instaladas: no reinstala" '! grep -q "^install" "$trabajo/ya/llamadas"'
comprobar "ya instaladas: no dice nada" '[ -z "$salida" ]'

# One present, index reachable: only the missing one is installed, and a second
# run installs nothing.
mkdir -p "$trabajo/una"
printf 'mvt 2.5.4\n' >"$trabajo/una/instalados"
correr una
comprobar "instala la que falta" '[ "$(grep -c "^install" "$trabajo/una/llamadas")" -eq 1 ] && grep -q "^install pymobiledevice3$" "$trabajo/una/llamadas"'
comprobar "instalada ahora: sin aviso de fallo" '! grep -q "No se ha podido" <<<"$salida"'
correr una
comprobar "segunda pasada: nada que instalar" '[ "$(grep -c "^install" "$trabajo/una/llamadas")" -eq 1 ]'

# Index unreachable: the set-up goes on (exit 0) and one line says what to run later.
mkdir -p "$trabajo/sinred"
touch "$trabajo/sinred/sin-red"
correr sinred
comprobar "sin índice: no falla el set-up" '[ $estado -eq 0 ]'
comprobar "sin índice: intentó las dos" '[ "$(grep -c "^install" "$trabajo/sinred/llamadas")" -eq 2 ]'
comprobar "sin índice: una línea con las órdenes exactas" '[ "$(grep -c "No se ha podido instalar" <<<"$salida")" -eq 1 ] && grep -q "ejecuta: pipx install pymobiledevice3 && pipx install mvt" <<<"$salida"'

# No pipx at all: says how to get it, and does not fail.
mkdir -p "$trabajo/sinpipx"
for orden in bash env id getent cut grep mktemp rm timeout; do
  ln -s "$(command -v "$orden")" "$trabajo/sinpipx/$orden"
done
salida="$(PATH="$trabajo/sinpipx" "$trabajo/sinpipx/bash" "$guion" 2>&1)"
estado=$?
comprobar "sin pipx: no falla" '[ $estado -eq 0 ]'
comprobar "sin pipx: dice cómo instalarlo" 'grep -q "apt-get install pipx" <<<"$salida"'

echo "$pasadas passed, $fallos failed"
[ $fallos -eq 0 ]
