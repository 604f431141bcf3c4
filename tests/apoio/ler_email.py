"""Lê uma mensagem com o pacote email do Python e escreve o que ela diz em JSON: cabeçalhos
decodificados, partes de texto, anexos (nome, tipo e os bytes gravados em <pasta>/anexo_<n>).

uso: ler_email.py <arquivo.eml> <pasta>
"""
import email
import email.policy
import json
import os
import sys

with open(sys.argv[1], "rb") as f:
    m = email.message_from_binary_file(f, policy=email.policy.default)
saida = {k: str(m[k]) if m[k] is not None else None
         for k in ("From", "To", "Subject", "Date", "Message-ID")}
saida["defeitos"] = [repr(d) for p in m.walk() for d in p.defects]
saida["tipo"] = m.get_content_type()
corpo = m.get_body(preferencelist=("plain",))
html = m.get_body(preferencelist=("html",))
saida["texto"] = corpo.get_content() if corpo is not None else None
saida["html"] = html.get_content() if html is not None else None
anexos = []
for n, a in enumerate(m.iter_attachments()):
    caminho = os.path.join(sys.argv[2], "anexo_%d" % n)
    with open(caminho, "wb") as f:
        f.write(a.get_payload(decode=True))
    anexos.append({"nome": a.get_filename(), "tipo": a.get_content_type(), "arquivo": caminho})
saida["anexos"] = anexos
saida["cabecalhos"] = list(m.keys())
print(json.dumps(saida, ensure_ascii=False))
