// E-mail: a mensagem montada é lida de volta pelo pacote email do Python (acentos, anexos byte a
// byte, HTML, cabeçalhos sem injeção); o envio vai a um servidor SMTP de verdade (aiosmtpd) em
// modo claro, STARTTLS e TLS direto, com login, recusas e certificados errados traduzidos.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "core/database/database.hpp"
#include "core/database/sessao.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/sistema/email_mime.hpp"
#include "core/services/sistema/email_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/smtp_local.hpp"

using namespace quelta;
namespace fs = std::filesystem;

namespace {

// Um PDF mínimo com bytes altos, CR, LF e uma linha que começa com ponto (o SMTP a duplica).
std::string pdf_de_teste() {
  std::string b = "%PDF-1.4\n%\xe2\xe3\xcf\xd3\r\n.linha com ponto\n";
  // Since 37 is odd, i * 37 modulo 256 runs through every byte value once per 256 steps. The 3000
  // rounds make 11 full cycles and part of a twelfth, so NUL, CR, LF and the high bytes each turn
  // up many times, next to different neighbours.
  for (int i = 0; i < 3000; ++i) b += static_cast<char>((i * 37) & 0xff);
  return b + "\n%%EOF\n";
}

// Gives back the text of an EmailInvalidoError, or an empty string when f finishes normally.
// Another exception type is not caught here and fails the test, so a raw error from a lower layer
// cannot pass for a translated one.
std::string erro_de(const std::function<void()>& f) {
  try {
    f();
  } catch (const email::EmailInvalidoError& e) {
    return e.what();
  }
  return "";
}

TEST(Email, EnderecosEDestinatarios) {
  // Spaces around the address are tolerated, but one inside it is not. The domain needs a dot that
  // is neither its first nor its last character, and a CR LF followed by another header makes the
  // whole text invalid instead of being trimmed.
  struct Caso {
    const char* endereco;
    bool valido;
  } casos[] = {{"ana@ex.com", true},        {"  ana.b+x@sub.ex.com.br ", true},
               {"ana@ex", false},           {"ana@.com", false},
               {"ana@ex.", false},          {"@ex.com", false},
               {"ana @ex.com", false},      {"ana@ex@com.br", false},
               {"ana@ex.com\r\nBcc: x@y.z", false}, {"", false}};
  for (const Caso& c : casos) EXPECT_EQ(email::endereco_valido(c.endereco), c.valido) << c.endereco;

  using V = std::vector<std::string>;
  // Semicolon and comma both separate, blanks and tabs around a piece are dropped, and the empty
  // pieces left by ";;" or a trailing comma do not become recipients.
  EXPECT_EQ(email::separar_destinatarios(" ana@ex.com ;; bia@ex.com,\tcaio@ex.com , "),
            (V{"ana@ex.com", "bia@ex.com", "caio@ex.com"}));
  // Vírgula no nome entre aspas não divide o destinatário.
  EXPECT_EQ(email::separar_destinatarios("\"Silva, Ana\" <ana@ex.com>; bia@ex.com"),
            (V{"\"Silva, Ana\" <ana@ex.com>", "bia@ex.com"}));
  EXPECT_TRUE(email::separar_destinatarios(" ; , ").empty());
  EXPECT_EQ(email::endereco_de("João da Silva <joao@ex.com>"), "joao@ex.com");
  EXPECT_EQ(email::endereco_de("joao@ex.com"), "joao@ex.com");

  // Port 465 starts in TLS even with usar_ssl off, while 587 and 25 do not even with it on. On
  // another port, such as 2525, the flag decides. The local servers of the later tests depend on
  // that last rule.
  struct Porta {
    long porta;
    bool usar_ssl, direto;
  } portas[] = {{465, false, true}, {587, true, false}, {25, true, false},
                {2525, true, true}, {2525, false, false}};
  for (const Porta& p : portas)
    EXPECT_EQ(email::tls_desde_o_inicio(p.porta, p.usar_ssl), p.direto) << p.porta;
}

TEST(Email, NomesETiposDeAnexo) {
  // Path parts are cut for both kinds of slash, and dots and spaces at the ends go away. In the
  // header-like name, CR and LF vanish while the colon and the quote become underscores. Each byte
  // that is not valid UTF-8 turns into one underscore, and a name with nothing left becomes
  // "anexo".
  struct Caso {
    const char* nome;
    const char* limpo;
    const char* tipo;
  } casos[] = {
      {"boleto.pdf", "boleto.pdf", "application/pdf"},
      {"../../etc/passwd", "passwd", "application/octet-stream"},
      {"C:\\Users\\ana\\Relatório.XLSX", "Relatório.XLSX",
       "application/vnd.openxmlformats-officedocument.spreadsheetml.sheet"},
      {"a\r\nContent-Type: x\".csv", "aContent-Type_ x_.csv", "text/csv"},
      {" ..oculto.txt.. ", "oculto.txt", "text/plain"},
      {"", "anexo", "application/octet-stream"},
      {"...", "anexo", "application/octet-stream"},
      {"sem_extensao", "sem_extensao", "application/octet-stream"},
      {"rel\xff\xfe.csv", "rel__.csv", "text/csv"},
  };
  for (const Caso& c : casos) {
    // The type is looked up from the cleaned name, so " ..oculto.txt.. " is judged as "oculto.txt"
    // and gets text/plain.
    const std::string limpo = mime::nome_de_anexo(c.nome);
    EXPECT_EQ(limpo, c.limpo) << c.nome;
    EXPECT_EQ(mime::tipo_por_extensao(limpo), c.tipo) << c.nome;
  }
  // Nome longo: cortado sem partir caractere e com a extensão.
  std::string longo;
  // Each ç takes two bytes in UTF-8, so the name has 200 bytes before ".pdf" and must be cut to
  // fit the limit of 150.
  for (int i = 0; i < 100; ++i) longo += "ç";
  const std::string cortado = mime::nome_de_anexo(longo + ".pdf");
  EXPECT_LE(cortado.size(), 150u);
  EXPECT_EQ(cortado.substr(cortado.size() - 4), ".pdf");
  // What precedes ".pdf" is made of two-byte characters, so an odd length would mean that the cut
  // fell in the middle of one.
  EXPECT_EQ(cortado.substr(0, cortado.size() - 4).size() % 2, 0u);
}

class EmailServidor : public apoio::PastaDados {
 protected:
  EmailServidor() : apoio::PastaDados("quelta_email_") {}
  void SetUp() override {
    apoio::PastaDados::SetUp();
    database::inicializar();
    ca.emplace(raiz / "ca");
    // The variable belongs to the whole process, not to the fixture. TearDown removes it so that
    // this test authority is not left for later tests, and a test that unsets it halfway has to
    // put it back before sending again.
    setenv("QUELTA_CA_EXTRA", ca->ca().c_str(), 1);
  }
  void TearDown() override {
    unsetenv("QUELTA_CA_EXTRA");
    apoio::PastaDados::TearDown();
  }
  // Saves a complete configuration: the keys in dados replace those of base, and the rest return
  // to the defaults. Nothing such as ativo = false survives from an earlier call. The port is not
  // in base, so the caller has to supply it.
  void configurar(Json dados) {
    database::Sessao s = database::nova_sessao();
    Json base = {{"smtp_host", "localhost"}, {"smtp_usuario", ""}, {"smtp_senha", ""},
                 {"remetente", "loja@ex.com"}, {"nome_remetente", "Açaí & Cia, Ltda"},
                 {"ativo", true}, {"usar_ssl", false}};
    base.update(dados);
    sistema::salvar_configuracao(s, "email", base);
  }
  // Sends through a session of its own, so it works from what configurar has saved. The body has a
  // line with a lone dot, which is the SMTP end-of-data mark when it is not escaped.
  Json enviar(const std::string& para, const std::vector<email::AnexoEmail>& anexos = {},
              const std::string& html = "") {
    database::Sessao s = database::nova_sessao();
    return email::enviar(s, para, "Cobrança de março — nº 12", "Olá, segue o boleto.\n.\nAté logo.", html, anexos);
  }
  std::optional<apoio::AutoridadeTeste> ca;
};

TEST_F(EmailServidor, MensagemLidaDeVoltaComAcentosAnexoEHtml) {
  apoio::SmtpLocal smtp(raiz / "caixa", apoio::ModoSmtp::StartTls, &*ca, "loja@ex.com", "s3nh@");
  configurar({{"smtp_porta", smtp.porta()}, {"smtp_usuario", "loja@ex.com"}, {"smtp_senha", "s3nh@"}});
  const std::string pdf = pdf_de_teste();
  // The second line is over 200 characters long and has a literal "=", so an encoding that folds
  // lines or uses "=" as its escape has to restore both exactly.
  const std::string html = "<p>Olá, <b>Conceição</b></p>\n<p>" + std::string(200, 'x') + "=fim</p>";
  Json r = enviar("\"Conceição, Maria\" <maria@ex.com>; joao@ex.com",
                  {{"Cobrança março.pdf", pdf}, {"vazio.txt", ""}, {"dados", "abc"}}, html);
  EXPECT_EQ(r["destinatarios"], Json::array({"\"Conceição, Maria\" <maria@ex.com>", "joao@ex.com"}));
  EXPECT_EQ(r["assunto"], "Cobrança de março — nº 12");
  // The attachment with no bytes, "vazio.txt", is left out of the reply, and the message read back
  // further down has two attachments as well.
  EXPECT_EQ(r["anexos"], Json::array({"Cobrança março.pdf", "dados"}));

  ASSERT_EQ(smtp.mensagens().size(), 1u);
  const fs::path eml = smtp.mensagens()[0];
  const Json env = smtp.envelope(eml);
  // O envelope leva só os endereços; a conversa foi cifrada e o login, feito sob TLS.
  EXPECT_EQ(env["de"], "loja@ex.com");
  EXPECT_EQ(env["para"], Json::array({"maria@ex.com", "joao@ex.com"}));
  EXPECT_EQ(env["tls"], true);
  EXPECT_NE(smtp.logins().find("ok tls=True"), std::string::npos) << smtp.logins();

  const std::string bruta = apoio::ler_arquivo(eml);
  // The assignment inside the condition jumps from one LF to the next, and ++i steps past the one
  // just checked. The ASSERT stops at the first bare LF, which the SMTP line format does not
  // allow.
  for (size_t i = 0; (i = bruta.find('\n', i)) != std::string::npos; ++i)
    ASSERT_EQ(bruta[i - 1], '\r') << "LF sem CR na posição " << i;
  const Json m = apoio::ler_email(eml, raiz);
  EXPECT_EQ(m["defeitos"], Json::array());
  EXPECT_EQ(m["Subject"], "Cobrança de março — nº 12");
  // The comma in the sender's name forces the quotes; without them a reader would take the name
  // for two addresses.
  EXPECT_EQ(m["From"], "\"Açaí & Cia, Ltda\" <loja@ex.com>");
  EXPECT_EQ(m["To"], "\"Conceição, Maria\" <maria@ex.com>, joao@ex.com");
  EXPECT_NE(m["Message-ID"].get<std::string>().find("@ex.com>"), std::string::npos);
  EXPECT_FALSE(m["Date"].is_null());
  EXPECT_EQ(m["tipo"], "multipart/mixed");
  // A linha só com ponto não encerra o DATA antes da hora.
  EXPECT_EQ(m["texto"], "Olá, segue o boleto.\n.\nAté logo.");
  EXPECT_EQ(m["html"], html);
  ASSERT_EQ(m["anexos"].size(), 2u);
  EXPECT_EQ(m["anexos"][0]["nome"], "Cobrança março.pdf");
  EXPECT_EQ(m["anexos"][0]["tipo"], "application/pdf");
  EXPECT_EQ(apoio::ler_arquivo(m["anexos"][0]["arquivo"].get<std::string>()), pdf);
  EXPECT_EQ(m["anexos"][1]["nome"], "dados");
  EXPECT_EQ(m["anexos"][1]["tipo"], "application/octet-stream");
}

TEST_F(EmailServidor, CabecalhoNaoGanhaLinhaNovaEAssuntoVazio) {
  apoio::SmtpLocal smtp(raiz / "caixa", apoio::ModoSmtp::Claro);
  configurar({{"smtp_porta", smtp.porta()}, {"nome_remetente", "Loja\r\nBcc: vitima@ex.com"}});
  database::Sessao s = database::nova_sessao();
  // This overload takes a ready list, so the text is not split into recipients first and the line
  // break inside the display name reaches the code that builds the header.
  Json r = email::enviar(s, std::vector<std::string>{"Ana\r\nX-Injetado: 1 <ana@ex.com>"}, "", "corpo");
  EXPECT_EQ(r["assunto"], "(sem assunto)");
  const Json m = apoio::ler_email(smtp.mensagens().at(0), raiz);
  EXPECT_EQ(m["Subject"], "(sem assunto)");
  for (const Json& h : m["cabecalhos"]) {
    EXPECT_NE(h, "Bcc");
    EXPECT_NE(h, "X-Injetado");
  }
  EXPECT_EQ(smtp.envelope(smtp.mensagens().at(0))["para"], Json::array({"ana@ex.com"}));
  // With neither HTML nor attachments the message is a single text part, not a multipart with one
  // item.
  EXPECT_EQ(m["tipo"], "text/plain");
}

TEST_F(EmailServidor, ModosDeConexaoELogin) {
  struct Caso {
    apoio::ModoSmtp modo;
    bool usar_ssl;
    bool login;
    bool tls_esperado;
  } casos[] = {
      {apoio::ModoSmtp::Claro, false, false, false},
      {apoio::ModoSmtp::StartTls, false, true, true},
      {apoio::ModoSmtp::StartTls, false, false, true},  // sem login, STARTTLS mesmo assim
      {apoio::ModoSmtp::TlsDireto, true, true, true},
  };
  int n = 0;
  for (const Caso& c : casos) {
    SCOPED_TRACE(n);
    // Each case has a mailbox folder of its own, from caixa0 to caixa3, so the count of messages
    // below starts from zero.
    apoio::SmtpLocal smtp(raiz / ("caixa" + std::to_string(n++)), c.modo, &*ca,
                          c.login ? "u@ex.com" : "", "segredo");
    configurar({{"smtp_porta", smtp.porta()}, {"usar_ssl", c.usar_ssl},
                {"smtp_usuario", c.login ? "u@ex.com" : ""}, {"smtp_senha", c.login ? "segredo" : ""}});
    {
      database::Sessao s = database::nova_sessao();
      Json t = email::testar(s);
      EXPECT_EQ(t["servidor"], "localhost:" + std::to_string(smtp.porta()));
      EXPECT_EQ(t["mensagem"], "Conexão estabelecida e autenticada.");
    }
    enviar("ana@ex.com");
    // testar has already connected to this same server, so a count of exactly one also shows that
    // the connection test delivers no message.
    ASSERT_EQ(smtp.mensagens().size(), 1u);
    EXPECT_EQ(smtp.envelope(smtp.mensagens()[0])["tls"], c.tls_esperado);
  }
}

TEST_F(EmailServidor, RecusasTraduzidas) {
  apoio::SmtpLocal starttls(raiz / "caixa", apoio::ModoSmtp::StartTls, &*ca, "u@ex.com", "certa");
  apoio::SmtpLocal claro(raiz / "caixa_claro", apoio::ModoSmtp::Claro);
  const std::string p = std::to_string(starttls.porta());
  const Json com_login = {{"smtp_porta", starttls.porta()}, {"smtp_usuario", "u@ex.com"}, {"smtp_senha", "certa"}};
  // Starts from a configuration that works and changes just the given keys, so the refusal comes
  // from that change or, when extra is empty, from the recipients.
  auto com = [&](Json extra) {
    Json d = com_login;
    d.update(extra);
    return d;
  };
  struct Caso {
    Json config;
    std::string para;
    std::string erro;
  } casos[] = {
      {com({{"smtp_senha", "errada"}}), "ana@ex.com", "Usuário ou senha do SMTP recusados. Em contas Google"},
      {com(Json::object()), "recusado1@ex.com, recusado2@ex.com", "O servidor recusou o destinatário. Confira o endereço."},
      {com({{"remetente", "bloqueado@ex.com"}}), "ana@ex.com", "O servidor recusou o remetente."},
      // O certificado é de "localhost": pelo IP o nome não confere.
      {com({{"smtp_host", "127.0.0.1"}}), "ana@ex.com", "Falha de TLS com 127.0.0.1:" + p + "."},
      // Porta fora das conhecidas com usar_ssl num servidor de STARTTLS.
      {com({{"usar_ssl", true}}), "ana@ex.com", "Falha de TLS com localhost:" + p + "."},
      // Servidor sem STARTTLS: o login não sai em claro.
      {{{"smtp_porta", claro.porta()}, {"smtp_usuario", "u@ex.com"}, {"smtp_senha", "certa"}},
       "ana@ex.com", "O servidor localhost:" + std::to_string(claro.porta()) + " não ofereceu STARTTLS"},
      {{{"smtp_porta", 1}}, "ana@ex.com", "Não foi possível conectar em localhost:1. Verifique"},
      {com(Json::object()), "", "Informe ao menos um destinatário."},
      {com(Json::object()), "ana@ex.com; Bia <bia@ex>; ruim", "Endereço inválido: Bia <bia@ex>, ruim"},
      {com({{"smtp_host", "  "}}), "ana@ex.com",
       "E-mail não configurado. Preencha o servidor SMTP em Sistema → Configurações → E-mail."},
      {com({{"ativo", false}}), "ana@ex.com", "O envio de e-mail está desativado nas configurações."},
      {com({{"remetente", ""}, {"smtp_usuario", "sem arroba"}}), "ana@ex.com",
       "O endereço do remetente está vazio ou inválido."},
      {com({{"smtp_host", "evil.com/x?@y"}}), "ana@ex.com", "Servidor SMTP inválido"},
  };
  for (const Caso& c : casos) {
    configurar(c.config);
    const std::string e = erro_de([&] { enviar(c.para); });
    // rfind with position 0 compares only the start of the text, so the table can leave out the
    // detail that follows. An empty e, meaning that nothing was thrown, does not match, because no
    // expected text is empty.
    EXPECT_EQ(e.rfind(c.erro, 0), 0u) << c.config.dump() << " -> " << e;
  }
  // None of the refused sends may leave a message behind. The count of one after the partly
  // refused send further down relies on this mailbox being empty here.
  EXPECT_TRUE(starttls.mensagens().empty());
  EXPECT_TRUE(claro.mensagens().empty());
  // Nenhum login tentado em claro.
  EXPECT_EQ(claro.logins(), "");
  EXPECT_EQ(starttls.logins().find("tls=False"), std::string::npos);

  // Sem a autoridade dos testes, o certificado não é aceito: nada desliga a verificação.
  unsetenv("QUELTA_CA_EXTRA");
  // Goes back to the working login, since the last case of the table left an invalid host saved.
  // With the variable unset, the authority is the one thing missing.
  configurar(com_login);
  EXPECT_EQ(erro_de([&] { enviar("ana@ex.com"); }).rfind("Falha de TLS com localhost:" + p + ".", 0), 0u);
  setenv("QUELTA_CA_EXTRA", ca->ca().c_str(), 1);

  // Parte dos destinatários recusada: enviado, e a resposta lista todos.
  Json r = enviar("ana@ex.com; recusado@ex.com");
  EXPECT_EQ(r["destinatarios"], Json::array({"ana@ex.com", "recusado@ex.com"}));
  ASSERT_EQ(starttls.mensagens().size(), 1u);
  EXPECT_EQ(starttls.envelope(starttls.mensagens()[0])["para"], Json::array({"ana@ex.com"}));

  // Sem linha de configuração nenhuma.
  {
    database::Sessao s = database::nova_sessao();
    // Deletes the row itself, which is a different state from a blank smtp_host, yet both have to
    // end in the same message about missing configuration.
    s.executar("DELETE FROM configuracoes_email");
    s.commit();
  }
  EXPECT_EQ(erro_de([&] { enviar("ana@ex.com"); }).rfind("E-mail não configurado.", 0), 0u);
}

}  // namespace
