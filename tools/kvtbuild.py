#!/usr/bin/env python3
"""Setup builder for tests and the demo: turns a readable setup script into a compiled script and
assembles a setup folder around a copy of the engine.

Readable script (".kvs"): one directive per line, "#" starts a comment line. A directive at the start of
a line opens a block; indented lines below it belong to that block.

    product                          product data (every key optional)
      code {GUID}                    section 5
      title Demo Product             section 6
      publisher / contact / helplink / updateurl / comments / version     section 8
      mediamode 0                    section 11
      revision {GUID}                section 13
      asklanguage TRUE               section 15 (written as given)
      language English               section 16
      codepage 1252                  section 19 (written as given)
    plugin KIND                      section 7: a statement kind served by a plug-in
    mediapassword BLOCK SCRAMBLED    section 9
    component PATH SIZE              section 12
    offline FOLDER FILE TARGET       section 14
    header HEX8 INDEX                section 17
    constant NAME VALUE              section 18
    statement KIND                   one statement (sections 1, 2, 4, 10, 20; fields in section 3)
      key {GUID}                     optional; otherwise made from the statement's index
      mark C                         commented out
      media BLOCK                    web media block it needs
      field TEXT                     one field line, in order ("field" alone gives an empty field;
                                     a field "$" is written as "$DOLLAR$")

Setup folder: NAME.exe (engine + compiled script), kvt.lib (optionally with a language file behind its
image), NAME.res (7z archive of the support files), NAME.msi (a wixl package of the script's product
code and version, whose package code is the script's revision code) and optionally NAME.msp.

--sign before|after code-signs NAME.exe and kvt.lib with a certificate made for the occasion (openssl,
osslsigncode): "before" signs the bare images and appends the script and the language file afterwards (the
release flow), "after" signs the files with their data appended.
"""
import argparse
import os
import shutil
import subprocess
import sys
import tempfile
import uuid

SCALAR_KEYS = ("code", "title", "publisher", "contact", "helplink", "updateurl", "comments", "version",
               "mediamode", "revision", "asklanguage", "language", "codepage")


class ScriptError(Exception):
    pass


def split_items(word, rest):
    if word == "plugin":
        return [rest]
    if word == "component":
        path, _, size = rest.rpartition(" ")
        return [path, size]
    if word == "offline":
        return (rest.split(" ", 2) + ["", ""])[:3]
    first, _, second = rest.partition(" ")
    return [first, second]


def parse_script(text, source_name):
    product = {"code": "{6F2B1C3E-0D4A-4B8E-9C71-2A5E8F3D1B01}", "title": "Kovalta Demo",
               "publisher": "", "contact": "", "helplink": "", "updateurl": "", "comments": "",
               "version": "1.0.0", "mediamode": "0",
               "revision": "{0B8F7A52-4E1D-4C3B-A8F6-7D2C9E1B5A40}", "asklanguage": "FALSE",
               "language": "English", "codepage": "1252"}
    lists = {name: [] for name in ("plugin", "mediapassword", "component", "offline", "header", "constant")}
    statements = []
    block = None
    for number, raw in enumerate(text.splitlines()):
        line = raw.rstrip("\r")
        if not line.strip() or line.lstrip().startswith("#"):
            continue
        indented = line[0] in " \t"
        word, _, rest = line.strip().partition(" ")
        if not indented:
            if word == "product":
                block = ("product", None)
            elif word == "statement":
                statement = {"kind": rest, "key": None, "mark": "", "media": "", "fields": [], "line": number}
                statements.append(statement)
                block = ("statement", statement)
            elif word in lists:
                lists[word].extend(split_items(word, rest))
                block = None
            else:
                raise ScriptError(f"{source_name}:{number + 1}: unknown directive '{word}'")
            continue
        if block is None:
            raise ScriptError(f"{source_name}:{number + 1}: indented line outside a block")
        kind, statement = block
        if kind == "product":
            if word not in SCALAR_KEYS:
                raise ScriptError(f"{source_name}:{number + 1}: unknown product key '{word}'")
            product[word] = rest
        elif word == "field":
            statement["fields"].append(rest)
        elif word in ("key", "mark", "media"):
            statement[word] = rest
        else:
            raise ScriptError(f"{source_name}:{number + 1}: unknown statement key '{word}'")
    return product, lists, statements


def compile_script(text, source_name="setup.kvs"):
    """The twenty sections, as bytes (ANSI, CR LF)."""
    product, lists, statements = parse_script(text, source_name)
    for index, statement in enumerate(statements):
        if not statement["key"]:
            statement["key"] = "{%s}" % str(uuid.UUID(int=index + 1)).upper()
    out = []

    def lst(lines):
        out.extend(lines)
        out.append("$")

    lst([s["kind"] for s in statements])
    lst([s["key"] for s in statements])
    fields = []
    for s in statements:
        if s["fields"]:
            fields.append(s["key"])
            fields.extend("$DOLLAR$" if f == "$" else f for f in s["fields"])
    lst(fields)
    lst([s["mark"] for s in statements])
    out.append(product["code"])
    out.append(product["title"])
    lst(lists["plugin"])
    out.extend(product[k] for k in ("publisher", "contact", "helplink", "updateurl", "comments", "version"))
    lst(lists["mediapassword"])
    lst([s["media"] for s in statements])
    out.append(product["mediamode"])
    lst(lists["component"])
    out.append(product["revision"])
    lst(lists["offline"])
    out.append(product["asklanguage"])
    out.append(product["language"])
    lst(lists["header"])
    lst(lists["constant"])
    out.append(product["codepage"])
    lst([f"{source_name}*{s['line']}" for s in statements])
    return ("\r\n".join(out) + "\r\n").encode("cp1252"), product


WXS = """<?xml version="1.0" encoding="utf-8"?>
<Wix xmlns="http://schemas.microsoft.com/wix/2006/wi">
  <Product Id="{code}" Name="{title}" Language="1033" Version="{version}" Manufacturer="Kovalta Tests"
           UpgradeCode="{upgrade}">
    <Package InstallerVersion="200" Compressed="yes" InstallScope="perMachine"/>
    <Media Id="1" Cabinet="product.cab" EmbedCab="yes"/>
    <Directory Id="TARGETDIR" Name="SourceDir">
      <Directory Id="ProgramFilesFolder">
        <Directory Id="INSTALLDIR" Name="{folder}">
          <Component Id="MainFiles" Guid="{component}">
            <File Id="ProductFile" Name="product.txt" Source="{payload}"/>
          </Component>
        </Directory>
      </Directory>
    </Directory>
    <Feature Id="Main" Level="1"><ComponentRef Id="MainFiles"/></Feature>
  </Product>
</Wix>
"""


def msi_version(text):
    parts = [p for p in text.split(".") if p.isdigit()][:3]
    return ".".join(parts) if parts else "1.0.0"


def make_msi(path, product):
    work = tempfile.mkdtemp(prefix="kvtmsi")
    try:
        payload = os.path.join(work, "product.txt")
        with open(payload, "w") as f:
            f.write(product["title"] + "\n")
        code = product["code"].strip("{}")
        wxs = os.path.join(work, "product.wxs")
        with open(wxs, "w") as f:
            f.write(WXS.format(code=code, title=product["title"] or "Kovalta Demo",
                               version=msi_version(product["version"]),
                               upgrade=str(uuid.uuid5(uuid.NAMESPACE_URL, "upgrade:" + code)).upper(),
                               component=str(uuid.uuid5(uuid.NAMESPACE_URL, "component:" + code)).upper(),
                               folder="KovaltaTest", payload="product.txt"))
        subprocess.run(["wixl", "-a", "x64", "-o", os.path.abspath(path), "product.wxs"], cwd=work, check=True,
                       stdout=subprocess.DEVNULL)
        # The engine marks its package as having an uncompressed source; the file says for itself that it
        # lies in the embedded cabinet. The package code is the script's revision code, so that a later
        # run tells maintenance of the installed revision from an upgrade; wixl makes up one of its own.
        subprocess.run(["msibuild", os.path.abspath(path), "-q", "UPDATE `File` SET `Attributes` = 16896",
                        "-s", product["title"] or "Kovalta Demo", "Kovalta Tests", "x64;1033", product["revision"]],
                       check=True, stdout=subprocess.DEVNULL)
    finally:
        shutil.rmtree(work, ignore_errors=True)


def make_res(path, support_dir):
    if os.path.exists(path):
        os.remove(path)
    work = None
    if not support_dir:
        work = tempfile.mkdtemp(prefix="kvtres")
        with open(os.path.join(work, "readme.txt"), "w") as f:
            f.write("Kovalta support files\r\n")
        support_dir = work
    try:
        subprocess.run(["7z", "a", "-bd", "-y", path, "."], cwd=support_dir, check=True,
                       stdout=subprocess.DEVNULL)
    finally:
        if work:
            shutil.rmtree(work, ignore_errors=True)


def make_signer(work):
    key, cert = os.path.join(work, "key.pem"), os.path.join(work, "cert.pem")
    subprocess.run(["openssl", "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", key, "-out", cert,
                    "-days", "2", "-subj", "/CN=Kovalta Test Signing"], check=True,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)

    def sign(path):
        signed = path + ".signed"
        subprocess.run(["osslsigncode", "sign", "-certs", cert, "-key", key, "-in", path, "-out", signed],
                       check=True, stdout=subprocess.DEVNULL)
        os.replace(signed, path)
    return sign


def write_with_data(path, image, data, sign, when):
    with open(path, "wb") as f:
        f.write(image if when == "before" else image + data)
    if sign:
        sign(path)
    if when == "before" and data:
        with open(path, "ab") as f:
            f.write(data)


def build(args):
    if args.raw_script:
        with open(args.raw_script, "rb") as f:
            compiled = f.read()
        product = parse_script("", "")[0]
    elif args.script:
        with open(args.script, encoding="cp1252") as f:
            compiled, product = compile_script(f.read(), os.path.basename(args.script))
    else:
        compiled, product = b"", parse_script("", "")[0]
    if args.compiled_only:
        with open(args.compiled_only, "wb") as f:
            f.write(compiled)
        return
    os.makedirs(args.out, exist_ok=True)
    base = os.path.join(os.path.abspath(args.out), args.name)
    sign_work = tempfile.mkdtemp(prefix="kvtsign") if args.sign else None
    try:
        sign = make_signer(sign_work) if args.sign else None
        with open(args.engine, "rb") as f:
            engine = f.read()
        write_with_data(base + ".exe", engine, compiled, sign, args.sign or "after")
        library = args.kvt_lib or os.path.join(os.path.dirname(args.engine), "kvt.lib")
        if os.path.exists(library):
            with open(library, "rb") as f:
                image = f.read()
            language = b""
            if args.lang:
                with open(args.lang, "rb") as f:
                    language = f.read()
            write_with_data(os.path.join(args.out, "kvt.lib"), image, language, sign, args.sign or "after")
    finally:
        if sign_work:
            shutil.rmtree(sign_work, ignore_errors=True)
    if args.res == "ok":
        make_res(base + ".res", args.support)
    elif args.res == "damaged":
        with open(base + ".res", "wb") as f:
            f.write(b"this is not an archive\r\n" * 8)
    if args.package in ("msi", "both"):
        make_msi(base + ".msi", product)
    if args.package in ("msp", "both"):
        with open(base + ".msp", "wb") as f:
            f.write(b"patch placeholder")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--engine", help="stripped kvtstub.exe to copy")
    parser.add_argument("--script", help="readable setup script (.kvs)")
    parser.add_argument("--raw-script", help="bytes to append as they are, instead of a compiled script")
    parser.add_argument("--compiled-only", metavar="FILE", help="only write the compiled script to FILE")
    parser.add_argument("--out", help="setup folder to fill")
    parser.add_argument("--name", default="setup", help="base name of the setup files")
    parser.add_argument("--support", help="folder whose files go into NAME.res")
    parser.add_argument("--res", choices=("ok", "none", "damaged"), default="ok")
    parser.add_argument("--package", choices=("msi", "msp", "both", "none"), default="msi")
    parser.add_argument("--kvt-lib", help="archive library to copy (default: beside the engine)")
    parser.add_argument("--lang", help="language file to store behind the copied kvt.lib")
    parser.add_argument("--sign", choices=("before", "after"), help="code-sign NAME.exe and kvt.lib")
    args = parser.parse_args()
    if not args.compiled_only and not (args.engine and args.out):
        parser.error("--engine and --out are needed to build a setup folder")
    try:
        build(args)
    except (ScriptError, OSError, subprocess.CalledProcessError) as error:
        print(f"kvtbuild: {error}", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main())
