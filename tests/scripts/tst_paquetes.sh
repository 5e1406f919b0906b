#!/usr/bin/env bash
# The set-up's package lists: every package the application's list asks for
# is one the program or its build uses (checked against what the package
# holds and what the build read), and beside a stock Debian 12 desktop apt's
# resolver, on a copy of the package database where GNOME (gnome-core, with
# its PipeWire sound) is installed, must install each list removing nothing.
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

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}

# Every package of the application's list is used, as its row says: a file of
# the package (or of a package it depends on, for one that only brings others)
# that the project names in one of its files (a tool it or its build starts, a
# plug-in the program loads, a font or data file it reads), or "cabeceras": a
# header or build file of the package that the build compiled against.
#   package|file of the package (the end of its path)|project file|words there
usos='
build-essential|/usr/bin/g++|CMakeLists.txt|LANGUAGES C CXX
cmake|/usr/bin/cmake|scripts/build|cmake --build
ninja-build|/usr/bin/ninja|scripts/build|-G Ninja
ccache|/usr/bin/ccache|scripts/build|CMAKE_CXX_COMPILER_LAUNCHER=ccache
pkg-config|/usr/bin/pkg-config|CMakeLists.txt|pkg_check_modules
qt6-base-dev|cabeceras
qt6-base-dev-tools|/qt6/libexec/moc|CMakeLists.txt|CMAKE_AUTOMOC ON
qt6-multimedia-dev|cabeceras
libqt6multimedia6|/qt6/plugins/multimedia/libffmpegmediaplugin.so|src/platform/MotorDeMedios.cpp|"QT_MEDIA_BACKEND", "ffmpeg"
qt6-image-formats-plugins|/qt6/plugins/imageformats/libqwebp.so|src/backupdata/MedioArchivo.cpp|"webp"
qt6-translations-l10n|/qt6/translations/qtbase_es.qm|src/app/ZuranoApp.cpp|qtbase_es
qcoro-qt6-dev|cabeceras
libsecret-1-dev|cabeceras
libpam0g-dev|cabeceras
libarchive-dev|cabeceras
libheif-dev|cabeceras
libde265-dev|cabeceras
libsqlite3-dev|cabeceras
libdlib-dev|cabeceras
libtesseract-dev|cabeceras
tesseract-ocr-spa|/tessdata/spa.traineddata|src/platform/VisionLocal.cpp|"spa+eng"
tesseract-ocr-eng|/tessdata/eng.traineddata|src/platform/VisionLocal.cpp|"spa+eng"
libicu-dev|cabeceras
libfreetype-dev|cabeceras
gnome-keyring|/dbus-1/services/org.freedesktop.secrets.service|src/platform/AlmacenLibsecret.h|Secret Service
dbus|/usr/bin/dbus-daemon|src/platform/Escritorio.cpp|sessionBus
libnotify-bin|/usr/bin/notify-send|src/tasks/Automatico.cpp|"notify-send"
procps|/usr/bin/pgrep|src/tasks/Automatico.cpp|"pgrep"
evolution-data-server|/libexec/evolution-addressbook-factory|src/platform/AgendaEds.cpp|org.gnome.evolution.dataserver
libebook1.2-dev|cabeceras
libimobiledevice-utils|/usr/bin/idevicebackup2|src/core/Herramientas.cpp|"idevicebackup2"
usbmuxd|/udev/rules.d/39-usbmuxd.rules|src/core/AvisosPymobiledevice.cpp|usbmuxd socket
fonts-material-design-icons-iconfont|/material-design-icons-iconfont/MaterialIcons-Regular.ttf|src/ui/Simbolos.cpp|MaterialIcons-Regular.ttf
fonts-dejavu-core|/dejavu/DejaVuSansMono.ttf|src/ui/Letra.cpp|"DejaVu Sans Mono"
fonts-noto-color-emoji|/noto/NotoColorEmoji.ttf|src/ui/TextoConEmoji.cpp|colour emoji
python3|/usr/bin/python3|src/platform/Entorno.cpp|"python3"
xdg-utils|/usr/bin/xdg-open|src/platform/Escritorio.cpp|xdg-open
pipx|/usr/bin/pipx|scripts/herramientas-pipx|pipx install
'
construido="${BREZAL_CONSTRUIDO:-$raiz/build}"
# The headers and build files that the build read, by ninja's own record.
ninja -C "$construido" -t deps 2>/dev/null | awk '/^    \//{print $1}' | sort -u >"$trabajo/leidos"
# What a package holds, with what the packages it depends on hold.
contenido() {  # package
  local dependencias
  dpkg -L "$1" 2>/dev/null
  dependencias="$(dpkg-query -W -f='${Pre-Depends},${Depends}' "$1" 2>/dev/null | tr ',' '\n' | sed 's/^ *//; s/[ |].*//')"
  for d in $dependencias; do dpkg -L "$d" 2>/dev/null || true; done
}
termina_en() {  # suffix; reads paths
  awk -v f="$1" 'length($0) >= length(f) && substr($0, length($0) - length(f) + 1) == f {hay = 1} END {exit !hay}'
}
"$raiz/scripts/setup" --lista 2>/dev/null | sort >"$trabajo/lista-run"
printf '%s\n' "$usos" | sed '/^$/d; s/|.*//' | sort >"$trabajo/con-uso"
comprobar "cada paquete de la lista tiene su uso: $(comm -23 "$trabajo/lista-run" "$trabajo/con-uso" | tr '\n' ' ')" \
  '[ -z "$(comm -23 "$trabajo/lista-run" "$trabajo/con-uso")" ]'
comprobar "no hay usos de paquetes que la lista no pide: $(comm -13 "$trabajo/lista-run" "$trabajo/con-uso" | tr '\n' ' ')" \
  '[ -z "$(comm -13 "$trabajo/lista-run" "$trabajo/con-uso")" ]'
while IFS='|' read -r paquete fichero fuente palabras; do
  [ -n "$paquete" ] || continue
  if ! dpkg -L "$paquete" >/dev/null 2>&1; then
    comprobar "$paquete: está instalado, y se puede ver qué usa" false
  elif [ "$fichero" = cabeceras ]; then
    comprobar "$paquete: la construcción lee sus cabeceras" \
      '[ -s "$trabajo/leidos" ] && [ -n "$(dpkg -L "$paquete" | sort -u | comm -12 - "$trabajo/leidos")" ]'
  else
    comprobar "$paquete: trae …$fichero" 'contenido "$paquete" | termina_en "$fichero"'
    comprobar "$paquete: $fuente lo usa ($palabras)" 'grep -qF -- "$palabras" "$raiz/$fuente"'
  fi
done <<<"$usos"

# The desktop: what apt installs for gnome-core on an empty machine, recommends
# included, written as dpkg records it.
if ! APT_CONFIG="$trabajo/vacio.conf" apt-get -s -q install gnome-core >"$trabajo/gnome" 2>&1 \
   || ! grep -q '^Inst gnome-core ' "$trabajo/gnome"; then
  echo "SKIP: apt no puede resolver gnome-core con las listas de este ordenador (¿sin apt-get update, o no es Debian 12?):"
  grep -E '^(E|W):' "$trabajo/gnome" | head -n 3
  echo "$pasadas passed, $fallos failed"
  [ $fallos -eq 0 ]
  exit
fi
sed -n 's/^Inst \([^ ]*\) (\([^ ]*\) .*\[\([a-z0-9]*\)\]).*/\1:\3=\2/p' "$trabajo/gnome" \
  | APT_CONFIG="$trabajo/vacio.conf" xargs apt-cache show 2>/dev/null \
  | awk '/^(Filename|Size|MD5sum|SHA1|SHA256|SHA512):/{next}
         /^Package: /{print; print "Status: install ok installed"; next} {print}' >"$trabajo/escritorio/status"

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
