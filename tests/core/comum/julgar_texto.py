#!/usr/bin/python3
"""Juiz do texto: str.casefold() e NFKD sem as marcas Mn, do unicodedata do Python.
Sem argumentos: uma linha por ponto de código atribuído (fora os substitutos),
"cp_hex<TAB>dobrado_hex<TAB>sem_acentos_hex" (UTF-8 em hexadecimal).
Com argv[1] = JSON de uma lista de textos: a mesma linha com o texto em hexadecimal no lugar de cp.
A primeira linha diz a versão do Unicode do Python."""
import json
import sys
import unicodedata


def sem_acentos(s):
    return "".join(c for c in unicodedata.normalize("NFKD", s) if unicodedata.category(c) != "Mn")


def linha(chave, s):
    return f"{chave}\t{s.casefold().encode().hex()}\t{sem_acentos(s).encode().hex()}\n"


saida = [f"unicode\t{unicodedata.unidata_version}\n"]
if len(sys.argv) > 1:
    for s in json.loads(sys.argv[1]):
        saida.append(linha(s.encode().hex(), s))
else:
    for cp in range(0x110000):
        if 0xD800 <= cp <= 0xDFFF or unicodedata.category(chr(cp)) == "Cn":
            continue
        saida.append(linha(format(cp, "x"), chr(cp)))
sys.stdout.write("".join(saida))
