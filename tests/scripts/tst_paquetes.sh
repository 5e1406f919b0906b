#!/usr/bin/env bash
# The set-up's package lists beside a stock Debian 12 desktop: apt's resolver,
# on a copy of the package database where GNOME (gnome-core, with its
# PipeWire sound) is installed, must install each list removing nothing.
# Reads only the apt lists this machine has (no network) and installs nothing.
set -uo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
trabajo="$(mktemp -d)"
trap 'rm -rf "$trabajo"' EXIT

# apt pointed at a package database of the test's own; the cache is built in
# memory, so nothing of the machine's apt is written.
configurar() {  # status file, apt.conf
  cat >"$2" <<CONF
Dir::State::status "$1";
Dir::State::extended_states "$trabajo/extendidos";
Dir::Cache::pkgcache "";
Dir::Cache::srcpkgcache "";
CONF
}
: >"$trabajo/extendidos"
mkdir -p "$trabajo/vacio" "$trabajo/escritorio"
: >"$trabajo/vacio/status"
configurar "$trabajo/vacio/status" "$trabajo/vacio.conf"
configurar "$trabajo/escritorio/status" "$trabajo/escritorio.conf"

# The desktop: what apt installs for gnome-core on an empty machine, recommends
# included, written as dpkg records it.
if ! APT_CONFIG="$trabajo/vacio.conf" apt-get -s -q install gnome-core >"$trabajo/gnome" 2>&1 \
   || ! grep -q '^Inst gnome-core ' "$trabajo/gnome"; then
  echo "SKIP: apt no puede resolver gnome-core con las listas de este ordenador (¿sin apt-get update, o no es Debian 12?):"
  grep -E '^(E|W):' "$trabajo/gnome" | head -n 3
  exit 0
fi
sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[\([a-z0-9]*\)\]).*/\1:\3=\2/p' "$trabajo/gnome" \
  | APT_CONFIG="$trabajo/vacio.conf" xargs apt-cache show 2>/dev/null \
  | awk '/^(Filename|Size|MD5sum|SHA1|SHA256|SHA512):/{next}
         /^Package: /{print; print "Status: install ok installed"; next} {print}' >"$trabajo/escritorio/status"

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}

comprobar "el escritorio copiado tiene todo lo de gnome-core" \
  '[ "$(grep -c "^Inst " "$trabajo/gnome")" -eq "$(grep -c "^Package: " "$trabajo/escritorio/status")" ]'
comprobar "el escritorio copiado tiene su sonido (pipewire-audio)" \
  'APT_CONFIG="$trabajo/escritorio.conf" dpkg-query --admindir="$trabajo/escritorio" -W -f="\${Status}" pipewire-audio 2>/dev/null | grep -q "install ok installed"'
# The resolver on that copy does see what a conflicting package would remove.
APT_CONFIG="$trabajo/escritorio.conf" apt-get -s -q --no-install-recommends install pulseaudio >"$trabajo/pulse" 2>&1
comprobar "el resolvedor ve que pulseaudio quitaría el sonido del escritorio" 'grep -q "^Remv pipewire-audio " "$trabajo/pulse"'

probar() {  # name, database (vacio|escritorio), setup's options
  local nombre="$1" base="$2"
  shift 2
  APT_CONFIG="$trabajo/$base.conf" "$raiz/scripts/setup" --lista "$@" >"$trabajo/$nombre.lista" 2>"$trabajo/$nombre.err"
  local salio=$?
  comprobar "$nombre: la lista sale" '[ $salio -eq 0 ] && [ -s "$trabajo/$nombre.lista" ]'
  APT_CONFIG="$trabajo/$base.conf" apt-get -s -q --no-install-recommends install $(cat "$trabajo/$nombre.lista") \
    >"$trabajo/$nombre.apt" 2>&1
  local estado=$?
  comprobar "$nombre: apt la instala" '[ $estado -eq 0 ]'
  comprobar "$nombre: no quita ni cambia nada" '! grep -q "^Remv " "$trabajo/$nombre.apt"'
  if [ $estado -ne 0 ] || grep -q "^Remv " "$trabajo/$nombre.apt"; then
    grep -E "^(Remv|E:)| : " "$trabajo/$nombre.apt" | head -n 8
  fi
}
probar run escritorio
probar test escritorio --pruebas
comprobar "test en el escritorio: sin pulseaudio" '! grep -qx pulseaudio "$trabajo/test.lista"'
comprobar "test en el escritorio: dice por qué las pruebas con sonido se saltan" 'grep -q "otro servidor de sonido" "$trabajo/test.err"'

# Where no sound server is installed, the tests get their PulseAudio; the
# application's list never asks for one.
probar "test sin escritorio" vacio --pruebas
comprobar "test sin escritorio: pide pulseaudio" 'grep -qx pulseaudio "$trabajo/test sin escritorio.lista"'
probar "run sin escritorio" vacio
comprobar "run: nunca pide pulseaudio" '! grep -qx pulseaudio "$trabajo/run sin escritorio.lista" "$trabajo/run.lista"'

echo "$pasadas passed, $fallos failed"
[ $fallos -eq 0 ]
