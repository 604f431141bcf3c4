"""Servidor SMTP dos testes (aiosmtpd), num só processo: modo claro, STARTTLS ou TLS desde o
primeiro byte; login exigido quando há usuário; recusa destinatários que começam com
"recusado" e remetentes que começam com "bloqueado". Cada mensagem recebida vira
<pasta>/<n>.eml (os bytes como chegaram) e <n>.json (envelope e se veio sob TLS); cada login
tentado é uma linha de <pasta>/logins.txt. Escreve "<pid> <porta>" na saída quando está pronto.

uso: smtp_local.py <pasta> <claro|starttls|tls> [certificado chave] [usuario senha]
"""
import asyncio
import json
import logging
import os
import ssl
import sys
import warnings

from aiosmtpd.smtp import SMTP, AuthResult, LoginPassword

# Os avisos do aiosmtpd (login sem TLS exigido no modo TLS direto) só poluem a saída do teste.
warnings.simplefilter("ignore")
logging.getLogger("mail.log").setLevel(logging.CRITICAL)

pasta, modo = sys.argv[1], sys.argv[2]
cert = chave = usuario = senha = None
resto = sys.argv[3:]
if modo != "claro":
    cert, chave, resto = resto[0], resto[1], resto[2:]
if resto:
    usuario, senha = resto[0], resto[1]
contador = [0]


def sob_tls(server):
    t = server.transport
    return t is not None and t.get_extra_info("ssl_object") is not None


class Recebedor:
    async def handle_MAIL(self, server, session, envelope, address, mail_options):
        if address.startswith("bloqueado"):
            return "553 5.7.1 Remetente nao autorizado"
        envelope.mail_from = address
        envelope.mail_options.extend(mail_options)
        return "250 OK"

    async def handle_RCPT(self, server, session, envelope, address, rcpt_options):
        if address.startswith("recusado"):
            return "550 5.1.1 Destinatario desconhecido"
        envelope.rcpt_tos.append(address)
        return "250 OK"

    async def handle_DATA(self, server, session, envelope):
        contador[0] += 1
        base = os.path.join(pasta, str(contador[0]))
        with open(base + ".eml", "wb") as f:
            f.write(envelope.original_content)
        with open(base + ".json", "w") as f:
            json.dump({"de": envelope.mail_from, "para": envelope.rcpt_tos,
                       "tls": sob_tls(server)}, f)
        return "250 Mensagem aceita"


def autenticar(server, session, envelope, mecanismo, dados):
    ok = (isinstance(dados, LoginPassword) and dados.login.decode() == usuario
          and dados.password.decode() == senha)
    with open(os.path.join(pasta, "logins.txt"), "a") as f:
        f.write("%s %s tls=%s\n" % (mecanismo, "ok" if ok else "recusado", sob_tls(server)))
    # handled=False: a recusa padrão (535) vai ao cliente; com True o servidor ficaria calado.
    return AuthResult(success=ok, handled=False)


async def principal():
    contexto = None
    if cert:
        contexto = ssl.create_default_context(ssl.Purpose.CLIENT_AUTH)
        contexto.load_cert_chain(cert, chave)
    opcoes = {"hostname": "teste.local"}
    if usuario:
        opcoes.update(authenticator=autenticar, auth_required=True)
    if modo == "starttls":
        opcoes.update(tls_context=contexto, require_starttls=True)
    if modo == "tls":
        # Sob TLS desde o início o aiosmtpd não sabe que já há TLS: o login é liberado aqui.
        opcoes.update(auth_require_tls=False)
    laco = asyncio.get_running_loop()
    servidor = await laco.create_server(lambda: SMTP(Recebedor(), **opcoes), "127.0.0.1", 0,
                                        ssl=contexto if modo == "tls" else None)
    porta = servidor.sockets[0].getsockname()[1]
    print(os.getpid(), porta, flush=True)
    await servidor.serve_forever()


asyncio.run(principal())
