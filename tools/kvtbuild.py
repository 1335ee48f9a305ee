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
    mediapassword BLOCK PASSWORD     section 9: the password in clear; the script holds it scrambled
    component PATH SIZE              section 12
    offline FOLDER FILE TARGET       section 14
    header HEX8 INDEX                section 17
    constant NAME VALUE              section 18
    statement KIND                   one statement (sections 1, 2, 4, 10, 20; fields in section 3); the
                                     kind must be one the engine runs or one a plugin line names
      key {GUID}                     optional; otherwise made from the statement's index
      mark C                         commented out
      media BLOCK                    web media block it needs
      field TEXT                     one field line, in order ("field" alone gives an empty field;
                                     a field "$" is written as "$DOLLAR$")

Setup folder: NAME.exe (engine + compiled script), kvt.lib (optionally with a language file behind its
image), NAME.res (7z archive of the support files), NAME.msi and optionally NAME.msp, and with a package
the media marker data\{ProductCode}, by which a later run (maintenance, removal) knows the folder as the
product's setup sources.

NAME.msi is the package given with --msi, or else a small wixl package of the script's product code and
version. Either way the builder edits the copy: the engine tells Windows Installer that the package's
source is uncompressed (files beside the package), so every file says for itself that it lies in the
package's embedded cabinet; and the package code becomes the script's revision code, by which a later run
tells maintenance of the installed revision from an upgrade.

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


# The statement kinds the engine runs, each with the number of fields it reads (the run's and the
# pre-run check's); None: any number. A field beyond them is a statement written for another kind.
# Install-type statements hand their fields to the package's own actions, so their count is the package's.
STATEMENT_FIELDS = {
    "If": 4, "Else If": 4, "Else": 0, "End": 0, "Wizard Loop": 0, "GoTo Label": 1, "Label": 1,
    "Comment": None, "Ignore": None, "Terminate Install": 0, "Terminate with Exit Code": 1,
    "Reboot Computer": 0, "Reboot and Resume": 0,
    "Display Dialog": 6, "Hide Dialog": 0, "MessageBox": 5, "MessageBalloon": 4, "System Tray": 4,
    "Set Variable": 2, "Localization Variable": 2, "Evaluate Expression": 2, "Mathematics": 4,
    "Parse String": 7, "Replace String": 5, "Convert Case": 2, "Convert Path": 2, "Extract Path": 2,
    "Get Temporary File": 1, "Does File/Folder Exist": 3, "Check Disk Space": 3, "Delete Files Recursive": 1,
    "Find All Files": 4, "Get INI File Settings": 4, "Read from Text File": 3, "Write to Text File": 3,
    "Web Media Block": 2, "Extract 7Zip Archive": 6, "Run Light Mode Setup": 4,
    "Is MSI Setup Installed": 2, "Set 64 Bit Mode": 3, "Transform Instance": 0, "Save Feature Selections": 1,
    "Load Feature Selections": 1, "Remove Assemblies": 0, "Apply Changes": 4, "Apply Patch": 1,
    "Get Component Space": 2, "Get Component State": 2, "Set Component State": 2, "Set Component Space": 2,
    "Set Component Choice": 2, "Set Component Visibility": 2, "Delete Component": 1, "Define Component": 3,
    "Create Share": 3, "Delete Share": 1, "Set Access Control": 16,
    "Check Process": 2, "Check Service": 3, "Delete Registry": 4, "Read Registry": 4, "Check Registry": 4,
    "Terminate Program": 2, "Register Library": 3, "Get Environment": 2,
    "Schedule Task": 14, "Delete Scheduled Task": 2,
    "Generate Native Images": 1, "Run .NET Installer Class": 2, "Register Assembly": 1,
    "Create IIS Site": 15, "Create Virtual Folder": 18, "Delete IIS Site": 1, "Delete Virtual Folder": 2,
    "Control IIS Site": 2, "Get IIS Site List": 1, "Get IIS Site Index": 2, "Get IIS Property": 6,
    "Set IIS Property": 6, "IIS Anonymous User": 1,
    "Run Program": 5, "Run Program As": 10,
    "Get OS or SP Level": 2, "Get System Settings": 2, "Check File Version": 5, "Get File Version": 2,
    "Get Folder Location": 3,
}
INSTALL_TYPE_KINDS = ("Write Registry", "Create File Type", "Advertised File Type", "Create Folder",
                      "Create Shortcut", "Advertised Shortcut", "Copy/Move Local Files", "Delete Files",
                      "Edit INI File", "Set Environment", "Install Files", "Install Assembly", "Control Service",
                      "Create ODBC DSN", "Install ODBC Driver", "Install Service")
STATEMENT_FIELDS.update({kind: None for kind in INSTALL_TYPE_KINDS})
# A plug-in statement: the parameter text and the library's place.
PLUGIN_FIELDS = 2


def check_statements(statements, plugins, source_name):
    """Refuses what the engine would pass over without a word: a kind it does not know runs as nothing,
    so a misspelt kind installs nothing and still ends with 0."""
    for statement in statements:
        where = f"{source_name}:{statement['line'] + 1}"
        kind = statement["kind"]
        if kind in plugins:
            most = PLUGIN_FIELDS
        elif kind in STATEMENT_FIELDS:
            most = STATEMENT_FIELDS[kind]
        else:
            near = [known for known in STATEMENT_FIELDS if known.lower() == kind.lower()]
            hint = f" (did you mean '{near[0]}'? kinds are compared with letter case)" if near else ""
            raise ScriptError(f"{where}: unknown statement kind '{kind}'{hint}")
        count = len(statement["fields"])
        if most is not None and count > most:
            line = statement["field_lines"][most] + 1
            raise ScriptError(f"{source_name}:{line}: '{kind}' (line {statement['line'] + 1}) takes "
                              f"{most} field{'s' if most != 1 else ''}; this is field {most + 1} of {count}")


def scramble_password(password):
    """The stored form of a block password: the hexadecimal digits of each character, low digit first,
    each character of that text then XORed with its position (the engine reverses both)."""
    digits = "".join("%X%X" % (byte & 15, byte >> 4) for byte in password.encode("cp1252"))
    return bytes(ord(c) ^ (p % 256) for p, c in enumerate(digits))


def check_scrambled(block, scrambled, where):
    """The script is read line by line, so a scrambled password must come back as the one line it was.
    The XOR with the position can make a line feed (which splits the line), a carriage return at its end
    (which the reader drops) or, in theory, a line that is only "$" (which ends the list). A "$" inside the
    line is read as it is."""
    if b"\n" in scrambled:
        problem = "a line feed at position %d" % (scrambled.index(b"\n") + 1)
    elif scrambled.endswith(b"\r"):
        problem = "a carriage return at its end"
    elif scrambled == b"$":
        problem = "nothing but '$'"
    else:
        return
    raise ScriptError(f"{where}: the scrambled password of block '{block}' holds {problem}, which breaks the "
                      "script's line; choose a password of another length or other characters")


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
                statement = {"kind": rest, "key": None, "mark": "", "media": "", "fields": [], "field_lines": [],
                             "line": number}
                statements.append(statement)
                block = ("statement", statement)
            elif word == "mediapassword":
                name, password = split_items(word, rest)
                scrambled = scramble_password(password)
                check_scrambled(name, scrambled, f"{source_name}:{number + 1}")
                lists[word].extend([name, scrambled])
                block = None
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
            statement["field_lines"].append(number)
        elif word in ("key", "mark", "media"):
            statement[word] = rest
        else:
            raise ScriptError(f"{source_name}:{number + 1}: unknown statement key '{word}'")
    check_statements(statements, lists["plugin"], source_name)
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
    # The scrambled passwords are bytes already: any byte value may come out of the scrambling.
    return b"".join((line if isinstance(line, bytes) else line.encode("cp1252")) + b"\r\n" for line in out), product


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


def export_table(package, table):
    """Rows of one table of the package as dictionaries by column name; none when the table is absent."""
    result = subprocess.run(["msiinfo", "export", package, table], capture_output=True, text=True)
    if result.returncode != 0:
        return []
    lines = result.stdout.replace("\r\n", "\n").split("\n")
    columns = lines[0].split("\t")
    return [dict(zip(columns, line.split("\t"))) for line in lines[3:] if line]


def summary_info(package):
    result = subprocess.run(["msiinfo", "suminfo", package], capture_output=True, text=True, check=True)
    info = {}
    for line in result.stdout.splitlines():
        name, _, value = line.partition(": ")
        info[name] = value
    return info


# File attributes: the file lies in a cabinet, and the opposite bit.
FILE_COMPRESSED, FILE_NONCOMPRESSED = 0x4000, 0x2000


def edit_package(path, product, source_name):
    """Makes a package fit for the engine, in place. The engine tells Windows Installer that the package's
    source is uncompressed (files beside the package), so each file says for itself that it lies in the
    package's cabinet; the package code becomes the script's revision code, so that a later run tells
    maintenance of the installed revision from an upgrade. Refuses a package the setup could not install."""
    codes = [row["Value"] for row in export_table(path, "Property") if row.get("Property") == "ProductCode"]
    if not codes or codes[0].upper() != product["code"].upper():
        raise ScriptError(f"{source_name}: the package's ProductCode is {codes[0] if codes else 'missing'}, the "
                          f"script's product code {product['code']}: they must be the same")
    for media in export_table(path, "Media"):
        if media.get("Cabinet") and not media["Cabinet"].startswith("#"):
            raise ScriptError(f"{source_name}: the package's files must lie in a cabinet embedded in it; Media row "
                              f"{media['DiskId']} names the outside cabinet '{media['Cabinet']}'")
    queries = []
    for row in export_table(path, "File"):
        attributes = int(row["Attributes"] or 0)
        wanted = (attributes | FILE_COMPRESSED) & ~FILE_NONCOMPRESSED
        if wanted != attributes:
            queries += ["-q", f"UPDATE `File` SET `Attributes` = {wanted} WHERE `File` = '{row['File']}'"]
    info = summary_info(path)
    subprocess.run(["msibuild", path, *queries, "-s", info.get("Subject", ""), info.get("Author", ""),
                    info.get("Template", ""), product["revision"]], check=True, stdout=subprocess.DEVNULL)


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
    finally:
        shutil.rmtree(work, ignore_errors=True)
    edit_package(path, product, "the built package")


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
    if args.msi:
        shutil.copyfile(args.msi, base + ".msi")
        edit_package(base + ".msi", product, args.msi)
    elif args.package in ("msi", "both"):
        make_msi(base + ".msi", product)
    if args.package in ("msp", "both"):
        with open(base + ".msp", "wb") as f:
            f.write(b"patch placeholder")
    if args.msi or args.package != "none":
        # The media marker: a later run (maintenance, removal) accepts this folder as the product's setup
        # sources when data\{ProductCode} is in it, instead of asking the user where they are.
        os.makedirs(os.path.join(args.out, "data"), exist_ok=True)
        open(os.path.join(args.out, "data", product["code"]), "wb").close()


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
    parser.add_argument("--package", choices=("msi", "msp", "both", "none"), default="msi",
                        help="the package beside the engine (default: a small wixl package of the script's product)")
    parser.add_argument("--msi", metavar="PACKAGE", help="your own Windows Installer package, to copy as NAME.msi "
                        "and edit for the engine (its files in the embedded cabinet, its package code)")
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
