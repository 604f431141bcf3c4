// Entrega do boleto emitido: o QR Pix que o banco deu para ele (conferido contra o valor, nunca
// gerado aqui: só o Pix dinâmico do banco baixa o boleto quando pago) e o envio do PDF por
// e-mail, um boleto ou um lote.
#include <nlohmann/json.hpp>

#include "core/boleto/brcode.hpp"
#include "core/comum/texto.hpp"
#include "core/services/cobranca/boleto_service.hpp"
#include "core/services/cobranca/detalhe.hpp"
#include "core/services/sistema/email_service.hpp"

namespace quelta::boleto_service {

namespace {

using detail::recusar;

// The separator goes in only once r has text, so {"a", "b"} gives "a, b" and an empty list gives
// an empty string.
std::string juntar(const std::vector<std::string>& v) {
  std::string r;
  for (const auto& x : v) r += (r.empty() ? "" : ", ") + x;
  return r;
}

}  // namespace

Json registrar_pix(Sessao& s, int64_t boleto_id, std::string_view payload) {
  return detail::desfazendo(s, [&] {
    // The write transaction opens before the boleto is read, so no other writer can change the
    // amount or the status between the check and the commit.
    s.iniciar_escrita();
    Registro b = detail::carregar_boleto(s, boleto_id);
    detail::exigir_pagavel(b, "Emita o boleto antes de anexar o QR: o Pix acompanha o título, não o substitui.");
    const boleto::ConferenciaPix c = boleto::brcode::conferir_contra_boleto(payload, b.decimal("valor"));
    // Both conditions matter: c.brcode is dereferenced below, so a result without a parsed code
    // must be refused here. Every problem found goes into the one message, so the operator sees
    // them all at once.
    if (!c.ok || !c.brcode) {
      std::string m = "O código Pix não confere com este boleto:";
      for (const auto& p : c.problemas) m += "\n· " + p;
      recusar(m);
    }
    const boleto::BrCode& pix = *c.brcode;
    b.definir("pix_payload", texto::aparar(payload));
    // The column gets at most 40 characters, and null rather than an empty string when the code
    // has no txid. The JSON below still returns the txid uncut.
    b.definir("pix_txid", pix.txid.empty() ? Valor{} : Valor(texto::cortar(pix.txid, 40)));
    s.commit();
    return Json{{"id", b.id()}, {"txid", pix.txid}, {"url", pix.url}, {"valor", pix.valor},
                {"detalhe", "QR Pix anexado. O boleto passa a sair com o código impresso."}};
  });
}

// Unlike registrar_pix, this does not ask whether the boleto is still payable, so a QR can also be
// taken off one that is paid or cancelled. Payload and txid are cleared together because they
// describe the same charge.
Json remover_pix(Sessao& s, int64_t boleto_id) {
  return detail::desfazendo(s, [&] {
    s.iniciar_escrita();
    Registro b = detail::carregar_boleto(s, boleto_id);
    b.definir("pix_payload", Valor{});
    b.definir("pix_txid", Valor{});
    s.commit();
    return Json{{"id", b.id()}, {"detalhe", "QR Pix removido."}};
  });
}

// Returns the client's addresses in id order, skipping those that are blank after trimming. A
// boleto without a client gives an empty list, which enviar_por_email turns into a refusal.
std::vector<std::string> emails_do_cliente(Sessao& s, const Registro& boleto) {
  std::vector<std::string> r;
  auto id = boleto.inteiro_ou_nulo("cliente_id");
  if (!id) return r;
  for (const Registro& e : s.consulta("pessoa_emails").onde("pessoa_id", "=", *id).ordenar("id").todos())
    if (std::string a = texto::aparar(e.texto("endereco")); !a.empty()) r.push_back(a);
  return r;
}

Json enviar_por_email(Sessao& s, int64_t boleto_id, const Json& destinatarios) {
  return detail::desfazendo(s, [&] {
    Registro b = detail::carregar_boleto(s, boleto_id);
    detail::exigir_pagavel(b, "Emita o boleto antes de enviar: sem código de barras não há o que pagar.");
    std::vector<std::string> para;
    // A single string is treated as a list of one. Null, which is what enviar_em_lote passes, is
    // not an array and leaves para empty, so the client's registered addresses are used. Items
    // that are not strings, or are blank, are dropped.
    const Json lista = destinatarios.is_string() ? Json::array({destinatarios}) : destinatarios;
    if (lista.is_array())
      for (const Json& d : lista)
        if (d.is_string())
          if (std::string a = texto::aparar(d.get<std::string>()); !a.empty()) para.push_back(a);
    if (para.empty()) para = emails_do_cliente(s, b);
    if (para.empty())
      recusar("O cliente não tem e-mail cadastrado. Informe um endereço ou cadastre-o na ficha do cliente.");

    const Registro conta = conta_do_boleto(s, b);
    const std::string vencimento = b.instante("data_vencimento")->data().br();
    std::string numero = texto::aparar(b.texto_ou_nulo("numero_documento").value_or(""));
    // The subject takes the first of these that is filled: the document number, the nosso número,
    // the row id. It therefore never goes out without an identification.
    if (numero.empty()) numero = b.texto_ou_nulo("nosso_numero").value_or("");
    if (numero.empty()) numero = std::to_string(b.id());
    const std::string assunto = "Boleto " + numero + " — vencimento " + vencimento;
    std::string pagador = nome_do_sacado(s, b);
    if (pagador.empty()) pagador = "cliente";
    std::string beneficiario = texto::aparar(conta.texto("cedente_nome"));
    if (beneficiario.empty()) beneficiario = conta.texto("nome");
    std::string corpo = "Olá, " + pagador + ".\n\nSegue em anexo o boleto no valor de R$ " +
                        dinheiro_br(b.decimal("valor")) + ", com vencimento em " + vencimento +
                        ".\n\nLinha digitável:\n" + b.texto("linha_digitavel") + "\n\n";
    if (std::string pix = b.texto_ou_nulo("pix_payload").value_or(""); !pix.empty())
      corpo += "Para pagar por Pix, use o QR do boleto ou copie o código abaixo:\n" + pix + "\n\n";
    corpo += "Qualquer dúvida, é só responder este e-mail.\n\n" + beneficiario + "\n";
    const std::string anexo = nome_do_pdf(b);
    // gerar_pdf loads the boleto again by id and repeats the payable check. It runs before the
    // send, so a PDF that cannot be produced stops the message.
    const std::string pdf = gerar_pdf(s, b.id());
    Json r;
    try {
      r = email::enviar(s, para, assunto, corpo, "", {{anexo, pdf}});
    } catch (const email::EmailInvalidoError& e) {
      // Mail refusals become the same error type that recusar throws, so callers handle them like
      // the other refusals of this service.
      throw BoletoServiceError(e.what());
    }
    // This function asks for the write transaction only after the send returns, so waiting for the
    // mail server does not make it hold the write lock.
    s.iniciar_escrita();
    // The PDF and the send ran since the first read, so the row is loaded again inside the write
    // transaction before it is marked as sent.
    b = detail::carregar_boleto(s, boleto_id);
    b.definir("email_enviado_em", agora_utc());
    b.definir("email_enviado_para", texto::cortar(juntar(para), 200));
    s.commit();
    // The answer prefers what the mail service reports as subject and recipients, and falls back
    // to the values built here when it leaves those keys out.
    return Json{{"id", b.id()}, {"para", para}, {"assunto", r.value("assunto", assunto)}, {"anexo", anexo},
                {"detalhe", "Boleto enviado para " + juntar(para) + "."},
                {"destinatarios", r.value("destinatarios", Json(para))}};
  });
}

Json enviar_em_lote(Sessao& s, const std::vector<int64_t>& ids) {
  // Each boleto is sent and marked in its own commit, so a refusal further down the list does not
  // unmark the ones already delivered.
  return em_lote(s, ids, "envio por e-mail",
                 [](Sessao& sessao, int64_t id) { return enviar_por_email(sessao, id, nullptr); });
}

}  // namespace quelta::boleto_service
