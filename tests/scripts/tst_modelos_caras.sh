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

echo "$pasadas comprobaciones bien, $fallos mal"
[ "$fallos" -eq 0 ]
