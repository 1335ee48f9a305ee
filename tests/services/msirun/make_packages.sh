#!/bin/sh
# Builds the installer runs' test packages with wixl: revision 1.0.0 and 1.0.1 of one product.
set -e
out="$1"
source="$(dirname "$0")/fixture_product.wxs"
mkdir -p "$out"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
printf 'Kvt run probe payload\r\n' > "$work/payload.txt"
for version in 1.0.0 1.0.1; do
  (cd "$work" && wixl -a x64 -D Version=$version -o "product-$version.msi" "$source")
  # The engine marks its packages as having an uncompressed source (files beside the package); the
  # test package's files say for themselves that they lie in the embedded cabinet.
  msibuild "$work/product-$version.msi" -q 'UPDATE `File` SET `Attributes` = 16896'
  mv "$work/product-$version.msi" "$out/"
done
