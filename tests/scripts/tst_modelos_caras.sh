#!/usr/bin/env bash
# The face-model step of the set-up: whatever modes the npm archive carries
# and whatever the umask, the two model files end up 0644 in the cache, and
# a cache left 0666 by an earlier set-up is mended without fetching again.
set -uo pipefail
guion="$(cd "$(dirname "$0")/../.." && pwd)/scripts/modelos-caras"
trabajo="$(mktemp -d)"
trap 'rm -rf "$trabajo"' EXIT
modelos=(dlib_face_recognition_resnet_model_v1.dat shape_predictor_5_face_landmarks.dat)

# The archive as npm packs it, with every member 0666 (as root, tar keeps
# those modes; with umask 000 so does everyone else's tar).
mkdir -p "$trabajo/paquete/package/models" "$trabajo/bin"
for f in "${modelos[@]}"; do echo "modelo $f" >"$trabajo/paquete/package/models/$f"; done
chmod 0666 "$trabajo/paquete/package/models/"*
tar -czf "$trabajo/face-recognition-models-0.0.0.tgz" -C "$trabajo/paquete" package
cat >"$trabajo/bin/npm" <<FALSO
#!/usr/bin/env bash
echo "\$*" >>"$trabajo/llamadas"
[ "\$1" = pack ] && cp "$trabajo/face-recognition-models-0.0.0.tgz" . && exit 0
exit 2
FALSO
# The sums of the stand-in files are not the real ones; the check itself is
# not what this test is about.
printf '#!/bin/sh\ncat >/dev/null\nexit 0\n' >"$trabajo/bin/sha256sum"
chmod +x "$trabajo/bin/npm" "$trabajo/bin/sha256sum"

pasadas=0
fallos=0
comprobar() {  # name, condition
  if eval "$2"; then pasadas=$((pasadas + 1)); else fallos=$((fallos + 1)); echo "FALLA: $1"; fi
}
modos() { for f in "${modelos[@]}"; do stat -c %a "$1/$f" 2>/dev/null || echo falta; done | sort -u | tr '\n' ' '; }
correr() {  # cache folder
  (umask 000 && BREZAL_MODELOS_ORIGEN="$1" PATH="$trabajo/bin:$PATH" "$guion") >"$trabajo/salida" 2>&1
  estado=$?
}

correr "$trabajo/cache"
comprobar "traídos: sale bien" '[ $estado -eq 0 ]'
comprobar "traídos: los dos en 0644 (son $(modos "$trabajo/cache"))" '[ "$(modos "$trabajo/cache")" = "644 " ]'
comprobar "traídos: con npm pack" 'grep -q "^pack .*face-recognition-models@0.0.0" "$trabajo/llamadas"'

# A cache that an earlier set-up left world-writable.
mkdir -p "$trabajo/vieja"
for f in "${modelos[@]}"; do echo "modelo $f" >"$trabajo/vieja/$f"; done
chmod 0666 "$trabajo/vieja/"*
rm -f "$trabajo/llamadas"
correr "$trabajo/vieja"
comprobar "caché vieja: sale bien" '[ $estado -eq 0 ]'
comprobar "caché vieja: en 0644 (son $(modos "$trabajo/vieja"))" '[ "$(modos "$trabajo/vieja")" = "644 " ]'
comprobar "caché vieja: no se trae otra vez" '[ ! -e "$trabajo/llamadas" ]'

# Without npm, it is asked of apt as every other package of the set-up: first
# apt's own simulation, and nothing at all when apt would remove something;
# else installed with --no-remove. A machine of the test's own without npm:
# every command of this one but npm, with stand-ins for apt and sudo.
# The first folder that holds a name wins, as along PATH; the links are
# made in one go (a process for each of some thousand commands costs
# minutes on a busy machine).
mkdir -p "$trabajo/sinnpm" "$trabajo/apt"
declare -A vistos=()
enlaces=()
for d in /usr/local/bin /usr/bin /bin; do
  for f in "$d"/*; do
    n="${f##*/}"
    case "$n" in npm | npx | sudo | apt-get | dpkg-query) continue ;; esac
    [ -n "${vistos[$n]:-}" ] && continue
    vistos[$n]=1
    enlaces+=("$f")
  done
done
printf '%s\0' "${enlaces[@]}" | xargs -0 ln -s -t "$trabajo/sinnpm"
cat >"$trabajo/apt/apt-get" <<FALSO
#!/usr/bin/env bash
# Records every call; the simulation removes a package while quitar exists;
# installing npm puts the stand-in npm in place.
echo "\$*" >>"$trabajo/apt/llamadas"
case " \$* " in
  *" -s "*)
    echo "Inst npm (9.2.0~ds1-1 Debian:12.9/stable [all])"
    [ -e "$trabajo/apt/quitar" ] && echo "Remv pipewire-audio [0.3.65-3+deb12u1]"
    exit 0 ;;
  *" install "*) cp "$trabajo/bin/npm" "$trabajo/apt/npm"; exit 0 ;;
esac
exit 0
FALSO
printf '#!/usr/bin/env bash\nexec "$@"\n' >"$trabajo/apt/sudo"
printf '#!/bin/sh\nexit 1\n' >"$trabajo/apt/dpkg-query"
chmod +x "$trabajo/apt/apt-get" "$trabajo/apt/sudo" "$trabajo/apt/dpkg-query"
correr_sin_npm() {  # cache folder
  (umask 000 && BREZAL_MODELOS_ORIGEN="$1" PATH="$trabajo/apt:$trabajo/sinnpm" "$guion") >"$trabajo/salida" 2>&1
  estado=$?
}
ln -s "$trabajo/bin/sha256sum" "$trabajo/apt/sha256sum"

touch "$trabajo/apt/quitar"
rm -f "$trabajo/llamadas"
correr_sin_npm "$trabajo/conquitar"
comprobar "sin npm, apt quitaría algo: se para" '[ $estado -ne 0 ]'
comprobar "sin npm, apt quitaría algo: solo se simula" \
  'grep -q -- "-s .*install npm" "$trabajo/apt/llamadas" && ! grep -vE -- "(^| )-s " "$trabajo/apt/llamadas" | grep -q "install"'
comprobar "sin npm, apt quitaría algo: dice qué" 'grep -q "quitaría o cambiaría paquetes de este ordenador: pipewire-audio" "$trabajo/salida"'
comprobar "sin npm, apt quitaría algo: no trae nada" '[ ! -e "$trabajo/llamadas" ]'

rm -f "$trabajo/apt/quitar" "$trabajo/apt/llamadas" "$trabajo/apt/npm"
correr_sin_npm "$trabajo/connpm"
comprobar "sin npm: sale bien" '[ $estado -eq 0 ]'
comprobar "sin npm: simulado antes de instalar" 'head -n 2 "$trabajo/apt/llamadas" | grep -q -- "-s .*install npm"'
comprobar "sin npm: instalado sin quitar nada" 'grep -q -- "--no-remove .*npm$" "$trabajo/apt/llamadas"'
comprobar "sin npm: luego trae los modelos (son $(modos "$trabajo/connpm"))" '[ "$(modos "$trabajo/connpm")" = "644 " ]'

echo "$pasadas comprobaciones bien, $fallos mal"
[ "$fallos" -eq 0 ]
