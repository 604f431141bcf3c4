# Servidor HTTP local para os testes da consulta de CNPJ e das mensagens do Portal, em loopback
# numa porta livre. Uso: servidor_respostas.py PASTA. Escreve a porta em PASTA/porta, anota cada
# caminho pedido em PASTA/pedidos e responde /api/mensagens com PASTA/mensagens.json
# ({"status": n, "corpo": texto}). As respostas do CNPJ saem do número pedido (tabela abaixo).
import json
import os
import sys
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer

PASTA = sys.argv[1]

EMPRESA = {
    "razao_social": "PADARIA\tBOA\x07 MASSA LTDA",
    "nome_fantasia": None,
    "email": "contato@boamassa.com.br",
    "ddd_telefone_1": "1133334444",
    "cep": "01001000",
    "descricao_tipo_de_logradouro": "RUA",
    "logradouro": "DAS FLORES",
    "numero": 120,
    "complemento": "X" * 200,
    "bairro": "CENTRO",
    "municipio": "SAO PAULO",
    "uf": "SP",
    "codigo_municipio_ibge": 3550308,
}


def cnpj(numero):
    if numero == "11222333000181":
        return 200, json.dumps(EMPRESA)
    if numero == "11222333000262":
        sem_tipo = dict(EMPRESA, descricao_tipo_de_logradouro="")
        del sem_tipo["codigo_municipio_ibge"]
        return 200, json.dumps(sem_tipo)
    if numero.startswith("000000000"):
        codigo = int(numero[-3:])
        return codigo, json.dumps({"message": "falha"})
    if numero == "99999999000100":
        return 200, "{isto não é json"
    if numero == "99999999000200":
        return 200, "[1, 2, 3]"
    if numero == "99999999000300":
        return 200, json.dumps({"razao_social": "A" * (600 * 1024)})
    if numero == "99999999000400":
        time.sleep(3)
        return 200, json.dumps(EMPRESA)
    return 404, ""


class Respostas(BaseHTTPRequestHandler):
    def log_message(self, *args):
        pass

    def do_GET(self):
        with open(os.path.join(PASTA, "pedidos"), "a") as f:
            f.write(self.path + " " + self.headers.get("User-Agent", "") + "\n")
        if self.path.startswith("/api/cnpj/v1/"):
            status, corpo = cnpj(self.path.rsplit("/", 1)[1])
        elif self.path.startswith("/api/mensagens"):
            with open(os.path.join(PASTA, "mensagens.json")) as f:
                r = json.load(f)
            status, corpo = r["status"], r["corpo"]
        else:
            status, corpo = 404, ""
        dados = corpo.encode("utf-8")
        try:
            self.send_response(status)
            self.send_header("Content-Type", "application/json")
            self.send_header("Content-Length", str(len(dados)))
            self.end_headers()
            self.wfile.write(dados)
        except (BrokenPipeError, ConnectionResetError):
            pass


servidor = ThreadingHTTPServer(("127.0.0.1", 0), Respostas)
servidor.daemon_threads = True
with open(os.path.join(PASTA, "porta.tmp"), "w") as f:
    f.write(str(servidor.server_address[1]))
os.rename(os.path.join(PASTA, "porta.tmp"), os.path.join(PASTA, "porta"))
servidor.serve_forever()
