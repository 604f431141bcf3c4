// Operações de e-mail da ponte: enviar_email exige login, anexa a listagem exportada com o nome
// da exportação (e nada quando não há linhas) e responde as recusas como erro; testar_email
// responde o servidor. Contra o servidor SMTP de teste em modo claro.
#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "core/services/configuracoes/configuracao_service.hpp"
#include "core/services/exportacao/exportacao_service.hpp"
#include "tests/api/apoio_acesso.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/smtp_local.hpp"

namespace {

using quelta::Json;

// Runs the e-mail operations of the bridge against a local SMTP server and reads back what that
// server received. SetUp starts the server, stores its address in the e-mail settings and only
// then creates the api. The test first calls without a login, then enters and sends with an
// attachment, without one and with invalid input. The server's message list grows across these
// steps, so the indexes and the final count depend on their order.
class EmailPonte : public apoio_acesso::Instalacao {
 protected:
  void SetUp() override {
    Instalacao::SetUp();
    // The server must be running before the settings are saved, because its port is read from it.
    smtp.emplace(raiz / "caixa", apoio::ModoSmtp::Claro);
    quelta::database::Sessao s = quelta::database::nova_sessao();
    quelta::sistema::salvar_configuracao(
        s, "email", Json{{"smtp_host", "localhost"}, {"smtp_porta", smtp->porta()}, {"usar_ssl", false},
                         {"remetente", "loja@ex.com"}});
    api = std::make_unique<quelta::api::VevazoApi>();
  }
  // Kept out of SetUp because the test needs a call without login first. The pending first-access
  // password change is lifted beforehand, since the bridge refuses other operations while it is
  // due.
  void entrar() {
    admin_sem_troca_de_senha();
    ASSERT_EQ(api->chamar("entrar", Json{{"login", "admin"}, {"senha", apoio_acesso::SENHA_INICIAL}})["ok"], true);
  }
  // Declared before api so that it is destroyed after it: members are destroyed in reverse order.
  std::optional<apoio::SmtpLocal> smtp;
  std::unique_ptr<quelta::api::VevazoApi> api;
};

TEST_F(EmailPonte, EnviarComListagemAnexadaELoginExigido) {
  const Json args = {{"para", "ana@ex.com"}, {"assunto", "Clientes"}, {"corpo", "Segue."}};
  Json r = api->chamar("enviar_email", args);
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["requer_login"], true);
  EXPECT_EQ(r["erro"], "Faça login para continuar.");
  entrar();

  const Json colunas = Json::array({Json{{"rotulo", "Cliente"}, {"tipo", "texto"}},
                                    Json{{"rotulo", "Saldo"}, {"tipo", "moeda"}}});
  const Json linhas = Json::array({Json::array({"Conceição", "R$ 1.234,56"})});
  Json com_tabela = args;
  // The format goes in upper case on purpose; the file name must still end in .csv.
  com_tabela["anexar_tabela"] = {{"formato", "CSV"}, {"titulo", "Clientes Ativos"}, {"colunas", colunas}, {"linhas", linhas}};
  r = api->chamar("enviar_email", com_tabela);
  ASSERT_EQ(r["ok"], true) << r.dump();
  ASSERT_EQ(r["anexos"].size(), 1u);
  const std::string nome = r["anexos"][0];
  // The title becomes the lower-case, hyphenated start of the name; the digits are checked only by
  // their count.
  EXPECT_TRUE(std::regex_match(nome, std::regex(R"(clientes-ativos-\d{8}-\d{4}\.csv)"))) << nome;
  const Json m = apoio::ler_email(smtp->mensagens().at(0), raiz);
  ASSERT_EQ(m["anexos"].size(), 1u);
  EXPECT_EQ(m["anexos"][0]["nome"], nome);
  EXPECT_EQ(m["anexos"][0]["tipo"], "text/csv");
  // Expects the same bytes as a direct export of this table, so the bridge must pass columns and
  // cells on unchanged, accents and formatted currency included.
  EXPECT_EQ(apoio::ler_arquivo(m["anexos"][0]["arquivo"]),
            quelta::exportacao::exportar("csv", "Clientes Ativos", {{"Cliente", "texto"}, {"Saldo", "moeda"}},
                                         {{std::string("Conceição"), std::string("R$ 1.234,56")}}));

  // Sem linhas: a mensagem vai sem anexo.
  com_tabela["anexar_tabela"]["linhas"] = Json::array();
  r = api->chamar("enviar_email", com_tabela);
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["anexos"], Json::array());
  EXPECT_EQ(apoio::ler_email(smtp->mensagens().at(1), raiz)["anexos"], Json::array());

  // Recusas da exportação e do e-mail: erro, nada enviado.
  com_tabela["anexar_tabela"] = {{"formato", "doc"}, {"linhas", linhas}};
  r = api->chamar("enviar_email", com_tabela);
  EXPECT_EQ(r["ok"], false);
  EXPECT_EQ(r["erro"], "Formato de exportação desconhecido: doc");
  // Starts again from args, without the table, so that the refusal comes from the address and not
  // from the unknown format.
  Json ruim = args;
  ruim["para"] = "sem-arroba";
  EXPECT_EQ(api->chamar("enviar_email", ruim)["erro"], "Endereço inválido: sem-arroba");
  // The count is cumulative: two accepted sends make 2, and a refused one that still reached the
  // server would make it 3.
  EXPECT_EQ(smtp->mensagens().size(), 2u);

  r = api->chamar("testar_email", Json::object());
  ASSERT_EQ(r["ok"], true) << r.dump();
  EXPECT_EQ(r["servidor"], "localhost:" + std::to_string(smtp->porta()));
  EXPECT_EQ(r["remetente"], "loja@ex.com");
}

}  // namespace
