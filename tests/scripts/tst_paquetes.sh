#!/usr/bin/env bash
# The set-up's package lists: every package the application's list and the
# tests' list ask for is one the program, its build or its tests use (checked
# against what the package holds and what the build read), and beside a
# stock Debian 12 desktop apt's resolver, on a copy of the package database
# where GNOME (gnome-core, with its PipeWire sound) is installed, must install
# each list removing nothing.
# Reads only the apt lists this machine has (no network) and installs nothing.
set -uo pipefail
raiz="$(cd "$(dirname "$0")/../.." && pwd)"
trabajo="$(mktemp -d)"
trap 'rm -rf "$trabajo"' EXIT
export LC_ALL=C

# apt pointed at a package database of the test's own, and at no settings of
# the machine's (whose parts may turn its caches off). Its caches are files of
# the test's own: the lists are read once into one, and each database adds
# its own to it, so that the many resolutions below do not read the lists
# again each time.
configurar() {  # base
  mkdir -p "$trabajo/$1"
  cat >"$trabajo/$1.conf" <<CONF
Dir::Etc::parts "$trabajo/partes";
Dir::State::status "$trabajo/$1/status";
Dir::State::extended_states "$trabajo/extendidos";
Dir::Cache::srcpkgcache "$trabajo/listas.bin";
Dir::Cache::pkgcache "$trabajo/$1.bin";
Dir::Cache::archives "$trabajo/descargas";
CONF
}
mkdir -p "$trabajo/partes" "$trabajo/descargas/partial"
: >"$trabajo/extendidos"
configurar vacio
configurar escritorio
: >"$trabajo/vacio/status"

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}

# The set-up's list for a database, made once and kept with what it said.
lista() {  # name, database (vacio|escritorio), setup's options
  local nombre="$1" base="$2"
  shift 2
  [ -f "$trabajo/$nombre.salio" ] && return
  APT_CONFIG="$trabajo/$base.conf" "$raiz/scripts/setup" --lista "$@" >"$trabajo/$nombre.lista" 2>"$trabajo/$nombre.err"
  echo $? >"$trabajo/$nombre.salio"
}
# Every package of the lists is used, as its row says: a file of the package
# (or of a package it depends on, for one that only brings others) that the
# project names in one of its files (a tool it, its build or its tests start, a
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
libopenblas0-serial|/openblas-serial/libopenblas.so.0|CMakeLists.txt|openblas-serial/libopenblas.so.0
libtesseract-dev|cabeceras
tesseract-ocr-spa|/tessdata/spa.traineddata|src/platform/VisionLocal.cpp|"spa+eng"
tesseract-ocr-eng|/tessdata/eng.traineddata|src/platform/VisionLocal.cpp|"spa+eng"
libicu-dev|cabeceras
libfreetype-dev|cabeceras
libdeflate-dev|cabeceras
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
# What the tests' list adds, the same way.
usos_pruebas='
qt6-httpserver-dev|cabeceras
qt6-pdf-dev|cabeceras
ffmpeg|/usr/bin/ffmpeg|tests/comun/MediosDePrueba.cpp|QStringLiteral("ffmpeg")
heif-thumbnailer|/usr/bin/heif-thumbnailer|bench/bench_heic.cpp|QStringLiteral("heif-thumbnailer")
libvips-tools|/usr/bin/vipsthumbnail|bench/bench_heic.cpp|QStringLiteral("vipsthumbnail")
sqlite3|/usr/bin/sqlite3|bench/bench_extraccion.cpp|QStringLiteral("sqlite3")
libglib2.0-bin|/usr/bin/gdbus|scripts/con-agenda|gdbus call --session
libx11-dev|cabeceras
libxdamage-dev|cabeceras
xvfb|/usr/bin/Xvfb|bench/arranque.cpp|QStringLiteral("Xvfb")
pulseaudio|/usr/bin/pulseaudio|tests/comun/SonidoDePrueba.cpp|QStringLiteral("pulseaudio")
'
construido="${BREZAL_CONSTRUIDO:-$raiz/build}"
# The headers and build files that the build read, by ninja's own record.
ninja -C "$construido" -t deps 2>/dev/null | awk '/^    \//{print $1}' | sort -u >"$trabajo/leidos"

# The lists. The tests' list as the set-up makes it on a machine with no
# sound server of its own (it then asks for PulseAudio), and what it says.
"$raiz/scripts/setup" --lista 2>/dev/null | sort >"$trabajo/lista-run"
lista "test sin escritorio" vacio --pruebas
sort "$trabajo/test sin escritorio.lista" | comm -23 - "$trabajo/lista-run" >"$trabajo/lista-test"
filas() {  # rows; prints their packages, sorted
  printf '%s\n' "$1" | sed '/^$/d; s/|.*//' | sort
}
filas "$usos" >"$trabajo/con-uso-run"
filas "$usos_pruebas" >"$trabajo/con-uso-test"
# PulseAudio is left out, saying so, where it would replace another server.
if grep -q "otro servidor de sonido" "$trabajo/test sin escritorio.err"; then
  grep -vx pulseaudio "$trabajo/con-uso-test" >"$trabajo/pedibles-test"
else
  cp "$trabajo/con-uso-test" "$trabajo/pedibles-test"
fi
for l in run test; do
  comprobar "cada paquete de la lista $l tiene su uso: $(comm -23 "$trabajo/lista-$l" "$trabajo/con-uso-$l" | tr '\n' ' ')" \
    '[ -z "$(comm -23 "$trabajo/lista-$l" "$trabajo/con-uso-$l")" ]'
done
comprobar "no hay usos de paquetes que la lista run no pide: $(comm -13 "$trabajo/lista-run" "$trabajo/con-uso-run" | tr '\n' ' ')" \
  '[ -z "$(comm -13 "$trabajo/lista-run" "$trabajo/con-uso-run")" ]'
comprobar "no hay usos de paquetes que la lista test no pide: $(comm -13 "$trabajo/lista-test" "$trabajo/pedibles-test" | tr '\n' ' ')" \
  '[ -z "$(comm -13 "$trabajo/lista-test" "$trabajo/pedibles-test")" ]'

# What dpkg knows of them, asked once for all: each package with those it
# depends on (the first of each choice), which of them this machine has, who
# owns each file that a row names, and who owns each file the build read.
todas="$(printf '%s\n%s\n' "$usos" "$usos_pruebas" | sed '/^$/d')"
printf '%s\n' "$todas" | cut -d'|' -f1 \
  | xargs dpkg-query -W -f='${Package}\t${db:Status-Status}\t${Pre-Depends},${Depends}\n' 2>/dev/null \
  >"$trabajo/dpkg"
awk -F'\t' '$2 == "installed" {print $1}' "$trabajo/dpkg" | sort -u >"$trabajo/instalados"
awk -F'\t' '{print $1, $1; n = split($3, d, ","); for (i = 1; i <= n; i++) {
              sub(/^ +/, "", d[i]); sub(/[ |:].*/, "", d[i]); if (d[i] != "") print $1, d[i]}}' \
  "$trabajo/dpkg" >"$trabajo/grupos"
duenos() {  # reads dpkg-query -S's lines; prints "owner path", one for each owner
  awk 'i = index($0, ": /") {n = split(substr($0, 1, i - 1), d, ", ");
                              for (k = 1; k <= n; k++) {sub(/:.*/, "", d[k]); print d[k], substr($0, i + 2)}}'
}
printf '%s\n' "$todas" | awk -F'|' '$2 != "cabeceras" {print "*" $2}' \
  | xargs -d '\n' dpkg-query -S 2>/dev/null | duenos >"$trabajo/duenos"
if [ -s "$trabajo/leidos" ]; then
  xargs -d '\n' -a "$trabajo/leidos" dpkg-query -S 2>/dev/null | duenos | cut -d' ' -f1 | sort -u >"$trabajo/leidos-de"
else
  : >"$trabajo/leidos-de"
fi
# Whether the package, or one it depends on, holds a file whose path ends so.
trae() {  # package, end of a path
  awk -v p="$1" -v f="$2" 'FILENAME == ARGV[1] {if ($1 == p) g[$2] = 1; next}
                           ($1 in g) && length($2) >= length(f) && substr($2, length($2) - length(f) + 1) == f {hay = 1}
                           END {exit !hay}' "$trabajo/grupos" "$trabajo/duenos"
}
# A package of the tests' list that the set-up leaves out on this machine is
# not here to look into; only its use is checked.
pedido_aqui() {  # package
  [ -f "$trabajo/lista-aqui" ] || "$raiz/scripts/setup" --lista --pruebas 2>/dev/null | sort >"$trabajo/lista-aqui"
  grep -qxF -- "$1" "$trabajo/lista-aqui"
}
while IFS='|' read -r paquete fichero fuente palabras; do
  [ -n "$paquete" ] || continue
  if ! grep -qxF -- "$paquete" "$trabajo/instalados"; then
    if grep -qxF -- "$paquete" "$trabajo/con-uso-test" && ! pedido_aqui "$paquete"; then
      echo "SKIP: $paquete: la puesta a punto no lo instala en este ordenador; se mira solo su uso"
      comprobar "$paquete: $fuente lo usa ($palabras)" 'grep -qF -- "$palabras" "$raiz/$fuente"'
    else
      comprobar "$paquete: está instalado, y se puede ver qué usa" false
    fi
  elif [ "$fichero" = cabeceras ]; then
    comprobar "$paquete: la construcción lee sus cabeceras" 'grep -qxF -- "$paquete" "$trabajo/leidos-de"'
  else
    comprobar "$paquete: trae …$fichero" 'trae "$paquete" "$fichero"'
    comprobar "$paquete: $fuente lo usa ($palabras)" 'grep -qF -- "$palabras" "$raiz/$fuente"'
  fi
done <<<"$todas"

# The desktop: what apt installs for gnome-core on an empty machine, recommends
# included, written as dpkg records it. apt is asked only for what it would
# fetch (each package's file, "name_version_arch.deb"): the resolver's answer
# without the simulated run of nearly a thousand installs.
if ! APT_CONFIG="$trabajo/vacio.conf" apt-get --print-uris -q install gnome-core >"$trabajo/gnome" 2>&1 \
   || ! sed -n "s/^'[^ ]* \([^_ ]*\)_[^ ]*_\([a-z0-9]*\)\.deb .*/\1:\2/p" "$trabajo/gnome" >"$trabajo/gnome.paquetes" \
   || ! grep -q '^gnome-core:' "$trabajo/gnome.paquetes"; then
  echo "SKIP: apt no puede resolver gnome-core con las listas de este ordenador (¿sin apt-get update, o no es Debian 12?):"
  grep -E '^(E|W):' "$trabajo/gnome" | head -n 3
  echo "$pasadas passed, $fallos failed"
  [ $fallos -eq 0 ]
  exit
fi
# On an empty machine each is installed at its candidate version.
APT_CONFIG="$trabajo/vacio.conf" xargs -a "$trabajo/gnome.paquetes" apt-cache show --no-all-versions 2>/dev/null \
  | awk '/^(Filename|Size|MD5sum|SHA1|SHA256|SHA512):/{next}
         /^Package: /{print; print "Status: install ok installed"; next} {print}' >"$trabajo/escritorio/status"

comprobar "el escritorio copiado tiene todo lo de gnome-core" \
  '[ "$(wc -l <"$trabajo/gnome.paquetes")" -eq "$(grep -c "^Package: " "$trabajo/escritorio/status")" ]'
comprobar "el escritorio copiado tiene su sonido (pipewire-audio)" \
  'APT_CONFIG="$trabajo/escritorio.conf" dpkg-query --admindir="$trabajo/escritorio" -W -f="\${Status}" pipewire-audio 2>/dev/null | grep -q "install ok installed"'
# The resolver on that copy does see what a conflicting package would remove.
APT_CONFIG="$trabajo/escritorio.conf" apt-get -s -q --no-install-recommends install pulseaudio >"$trabajo/pulse" 2>&1
comprobar "el resolvedor ve que pulseaudio quitaría el sonido del escritorio" 'grep -q "^Remv pipewire-audio " "$trabajo/pulse"'

probar() {  # name, database (vacio|escritorio), setup's options
  local nombre="$1" base="$2"
  lista "$@"
  comprobar "$nombre: la lista sale" '[ "$(cat "$trabajo/$nombre.salio")" -eq 0 ] && [ -s "$trabajo/$nombre.lista" ]'
  if [ "$base" = vacio ]; then
    # Nothing to remove there: apt is asked only whether it can install it all.
    APT_CONFIG="$trabajo/$base.conf" apt-get --print-uris -q --no-install-recommends install \
      $(cat "$trabajo/$nombre.lista") >"$trabajo/$nombre.apt" 2>&1
  else
    APT_CONFIG="$trabajo/$base.conf" apt-get -s -q --no-install-recommends install $(cat "$trabajo/$nombre.lista") \
      >"$trabajo/$nombre.apt" 2>&1
  fi
  local estado=$?
  comprobar "$nombre: apt la instala" '[ $estado -eq 0 ]'
  [ "$base" = vacio ] || comprobar "$nombre: no quita ni cambia nada" '! grep -q "^Remv " "$trabajo/$nombre.apt"'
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
