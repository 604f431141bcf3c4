// Entrega do boleto: o QR Pix do banco impresso no PDF e lido de volta pelo zbarimg igual ao
// anexado (e válido para o juiz npm); os textos dos encargos (o que arredonda a zero não sai);
// boleto pago, cancelado ou baixado não sai como cobrança; o lote de 100 e-mails contra um SMTP
// de verdade, com o resultado de cada boleto.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <sstream>

#include "core/boleto/brcode.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "tests/apoio/juizes_pdf.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/apoio/smtp_local.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;
namespace fsys = std::filesystem;

namespace {

// The tests run the bs:: calls that hand a boleto to its payer (Pix attachment, PDF, e-mail) and
// then check the outcome from outside. A boleto is drafted on a collection account, issued, and
// only then printed or sent, because an unissued one is refused for lack of a barcode. PDFs are
// read back with zbar, pdfinfo and pdftotext, messages come from a local SMTP server, and row
// state is read through ler or plain SQL.
class Entrega : public Cobranca {
 protected:
  // Drafts and then issues a boleto in a session of its own, so the caller gets only the id and
  // reads the row afresh. The due date is fixed at 2027-03-10, and the e-mail test's expected
  // subject and body depend on it.
  int64_t emitido(int64_t conta_id, const char* valor = "150.00", std::map<std::string, Valor> extra = {}) {
    const int64_t id = boleto(conta_id, valor, "2027-03-10", std::move(extra));
    auto s = empresa();
    bs::emitir(s, id);
    return id;
  }
};

TEST_F(Entrega, PixDoBancoSaiNoPdfEOZbarLeOMesmo) {
  const int64_t id = emitido(conta("Itau"));
  auto s = empresa();
  // The code carries 99.00 while the boleto is worth 150.00. rfind with position 0 is a prefix
  // test, so the heading and first bullet mark are pinned and the wording of the differences is
  // left free.
  EXPECT_EQ(MENSAGEM_DE(bs::registrar_pix(s, id, pix_dinamico("99.00"))).rfind("O código Pix não confere com este boleto:\n· ", 0), 0u);
  const std::string payload = pix_dinamico("150.00");
  // The blanks around the payload must be trimmed before storing: the row is compared with the
  // bare payload below, and so is the QR read from the page.
  const Json r = bs::registrar_pix(s, id, "  " + payload + "  ");
  EXPECT_EQ(r["txid"], "BOLETO7F3A9C");
  EXPECT_EQ(r["detalhe"], "QR Pix anexado. O boleto passa a sair com o código impresso.");
  EXPECT_EQ(ler("boletos", id).texto("pix_payload"), payload);

  const std::string pdf = bs::gerar_pdf(s, id);
  const std::string lido = apoio::zbar_da_pagina(pdf, 1);
  // zbar reports the symbols it finds on the page, so the QR and the barcode are both searched for
  // in the same output.
  EXPECT_NE(lido.find("QR-Code:" + payload), std::string::npos) << lido;
  EXPECT_NE(lido.find(ler("boletos", id).texto("codigo_barras")), std::string::npos) << lido;
  // The payload is shell-quoted because it is free text going through a command line. The script
  // receives the node_modules folder as its argument.
  const std::string juiz = apoio::executar(
      "echo " + apoio::aspas_shell(payload) + " | node '" + QUELTA_FONTE + "/tests/core/boleto/juiz_pix_validade.js' '" +
      QUELTA_FONTE + "/tests/node_modules'");
  EXPECT_EQ(juiz, "true\n");

  EXPECT_EQ(bs::remover_pix(s, id)["detalhe"], "QR Pix removido.");
  EXPECT_TRUE(ler("boletos", id).nulo("pix_payload"));
  // The PDF is generated again after the removal, so a QR still on the page would mean printing
  // does not follow the cleared column.
  EXPECT_EQ(apoio::zbar_da_pagina(bs::gerar_pdf(s, id), 1).find("QR-Code:"), std::string::npos);
}

TEST_F(Entrega, TextosDosEncargos) {
  struct Caso {
    const char *multa, *juros;
    std::vector<std::string> textos;
  };
  // Each charge is rounded to two places by itself and dropped if it becomes zero, so a case may
  // keep one text, both or none. Ties go to the even digit: 0.005 becomes 0.00 and loses its fine,
  // while 0.015 becomes 0.02. Rounding half up would print a 0,01% fine in the last case.
  const std::vector<Caso> casos = {
      {"2", "1", {"Após o vencimento, multa de 2%.", "Juros de mora de 1% ao mês (pro rata die)."}},
      {"2.5", "0.033", {"Após o vencimento, multa de 2,5%.", "Juros de mora de 0,03% ao mês (pro rata die)."}},
      {"0.33", "0", {"Após o vencimento, multa de 0,33%."}},
      // Arredonda a zero nas duas casas: "multa de 0%" não é encargo nenhum.
      {"0.004", "0.0049", {}},
      {"0.005", "0.015", {"Juros de mora de 0,02% ao mês (pro rata die)."}},  // metade para o par
  };
  for (const Caso& c : casos)
    EXPECT_EQ(bs::textos_dos_encargos({Decimal::de_texto(c.multa), Decimal::de_texto(c.juros)}), c.textos) << c.multa;
}

TEST_F(Entrega, BoletoQueNaoSeCobraNaoSaiComoPagavel) {
  const int64_t c = conta("Itau");
  auto s = empresa();
  const std::vector<std::pair<const char*, std::string>> casos = {
      {"Pago", "Este boleto já está pago: não há o que cobrar."},
      {"Cancelado", "Este boleto foi cancelado e não vale mais para pagamento."},
      {"BaixadoManual", "Este boleto foi baixado e não vale mais para pagamento."},
  };
  for (const auto& [status, erro] : casos) {
    const int64_t id = emitido(c);
    // The status is written straight to the table, so no action runs. The boleto has already been
    // issued, which leaves the status as the only ground for refusal.
    sql("UPDATE boletos SET status = '" + std::string(status) + "' WHERE id = " + std::to_string(id));
    EXPECT_EQ(MENSAGEM_DE(bs::gerar_pdf(s, id)), erro);
    EXPECT_EQ(MENSAGEM_DE(bs::enviar_por_email(s, id, "ana@ex.com")), erro);
    // The amount matches the boleto, so the refusal cannot come from the payload check.
    EXPECT_EQ(MENSAGEM_DE(bs::registrar_pix(s, id, pix_dinamico("150.00"))), erro);
  }
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_pdf(s, boleto(c))),
            "Emita o boleto antes de imprimir: sem código de barras não há o que pagar.");
  std::string pdf;
  // With no printable item the batch throws, appending the item's reason to the general message,
  // instead of returning a list of failures.
  EXPECT_EQ(MENSAGEM_DE(bs::pdf_em_lote(s, {boleto(c)}, pdf)),
            "Nenhum dos boletos selecionados pode ser impresso. Emita o boleto antes de imprimir: sem código de barras "
            "não há o que pagar.");
  // The unknown id sits between two good ones to show that the batch goes on after a failure: two
  // are printed and one is reported.
  const Json lote = bs::pdf_em_lote(s, {emitido(c), 9999, emitido(c)}, pdf);
  EXPECT_EQ(lote["quantidade"], 2);
  EXPECT_EQ(lote["falhas"][0]["erro"], "Boleto 9999 não encontrado.");
  // pdfinfo pads its columns with blanks, so the page count is whatever follows the last space of
  // the "Pages:" line. Two boletos must give two pages.
  std::istringstream info(apoio::pdfinfo(pdf));
  std::string paginas;
  for (std::string l; std::getline(info, l);)
    if (l.rfind("Pages:", 0) == 0) paginas = l.substr(l.find_last_of(' ') + 1);
  EXPECT_EQ(paginas, "2");
}

TEST_F(Entrega, LoteDeCemEmailsComOResultadoDeCadaBoleto) {
  apoio::SmtpLocal smtp(raiz / "caixa", apoio::ModoSmtp::Claro);
  {
    auto s = empresa();
    sistema::salvar_configuracao(s, "email", {{"smtp_host", "localhost"}, {"smtp_porta", smtp.porta()},
                                              {"smtp_usuario", ""}, {"smtp_senha", ""}, {"remetente", "loja@ex.com"},
                                              {"nome_remetente", "Mercearia"}, {"ativo", true}, {"usar_ssl", false}});
  }
  // The 2% fine is set on the account alone, and the attached PDF must print it at the end of this
  // test.
  const int64_t c = conta("Sicoob", {{"multa_percentual", Valor(Decimal::de_texto("2"))}});
  std::vector<int64_t> ids;
  for (int i = 0; i < 100; ++i) {
    const int64_t pessoa = cliente("Cliente " + std::to_string(i));
    if (i != 7) {  // o cliente 7 não tem e-mail; o 42 tem um endereço que o servidor recusa
      auto s = empresa();
      auto e = s.novo("pessoa_emails");
      e.definir("pessoa_id", pessoa);
      e.definir("endereco", t(i == 42 ? "recusado@ex.com" : " cliente" + std::to_string(i) + "@ex.com "));
      s.commit();
    }
    ids.push_back(emitido(c, "10.00", {{"cliente_id", Valor(pessoa)}, {"numero_documento", t("NF-" + std::to_string(i))}}));
  }
  auto s = empresa();
  const Json r = bs::enviar_em_lote(s, ids);
  EXPECT_EQ(r["operacao"], "envio por e-mail");
  EXPECT_EQ(r["quantidade"], 98);
  // ASSERT stops the test here if the count is wrong, since the lines below index both failures.
  // They come in the order of the ids: NF-7 before NF-42.
  ASSERT_EQ(r["falhas"].size(), 2u) << r["falhas"].dump();
  EXPECT_EQ(r["falhas"][0]["documento"], "NF-7");
  EXPECT_EQ(r["falhas"][0]["erro"],
            "O cliente não tem e-mail cadastrado. Informe um endereço ou cadastre-o na ficha do cliente.");
  EXPECT_EQ(r["falhas"][1]["documento"], "NF-42");
  EXPECT_EQ(r["feitos"][0]["detalhe"], "Boleto enviado para cliente0@ex.com.");
  EXPECT_EQ(r["feitos"][0]["assunto"], "Boleto NF-0 — vencimento 10/03/2027");
  EXPECT_EQ(smtp.mensagens().size(), 98u);
  // The two failures must leave no sending date, so the table agrees with the 98 messages
  // received.
  EXPECT_EQ(sql("SELECT count(*) FROM boletos WHERE email_enviado_em IS NOT NULL"), "98");
  EXPECT_EQ(sql("SELECT email_enviado_para FROM boletos WHERE id = " + std::to_string(ids[3])), "cliente3@ex.com");

  // Message 0 is matched with ids[0], which relies on the batch sending in the order of the list.
  const Json m = apoio::ler_email(smtp.mensagens().at(0), raiz);
  const auto b = ler("boletos", ids[0]);
  EXPECT_EQ(m["texto"], "Olá, Cliente 0.\n\nSegue em anexo o boleto no valor de R$ 10,00, com vencimento em 10/03/2027.\n\n"
                        "Linha digitável:\n" + b.texto("linha_digitavel") +
                        "\n\nQualquer dúvida, é só responder este e-mail.\n\nLoja Exemplo Ltda");  // o leitor tira a quebra final
  ASSERT_EQ(m["anexos"].size(), 1u);
  EXPECT_EQ(m["anexos"][0]["nome"], "boleto-" + b.texto("nosso_numero") + ".pdf");
  // The mail reader gives the path of the extracted attachment, so the PDF examined is the one
  // that travelled through SMTP, not a newly generated one.
  const std::string anexo = apoio::ler_arquivo(m["anexos"][0]["arquivo"].get<std::string>());
  const std::string texto = apoio::pdftotext(anexo);
  EXPECT_NE(texto.find("Após o vencimento, multa de 2%."), std::string::npos) << texto;
  EXPECT_NE(texto.find(b.texto("linha_digitavel")), std::string::npos);
}

}  // namespace
