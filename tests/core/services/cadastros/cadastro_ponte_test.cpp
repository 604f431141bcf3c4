// Operações da ponte para cadastros e configurações: guarda, os dois bancos do cadastro de
// usuários, o grupo conferido antes de gravar o usuário, e respostas sem segredos.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "api/vevazo_api.hpp"
#include "tests/api/apoio_acesso.hpp"

using namespace quelta;
using quelta::api::VevazoApi;

namespace {

// Calls the bridge by operation name with JSON arguments and checks the JSON that comes back, so
// the guard, the services and the response format are exercised together. One VevazoApi lives as
// long as the test, and the login made by entrar is what lets the later chamar calls pass the
// guard. The first test skips that step on purpose. Where a response alone can't show what was
// stored, the test reads the database or asks the bridge again.
class Ponte : public apoio_acesso::Instalacao {
 protected:
  // Readies the administrator before logging in, since the tests need full access at once. A
  // failed ASSERT returns from this helper only, so the test body would still run and fail on its
  // own checks.
  void entrar() {
    admin_sem_troca_de_senha();
    Json r = api.chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}));
    ASSERT_TRUE(r["ok"].get<bool>()) << r.dump();
  }
  Json chamar(const char* op, Json args) { return api.chamar(op, args); }
  VevazoApi api;
};

}  // namespace

TEST_F(Ponte, SemLoginSoOEsquemaDeConfiguracaoResponde) {
  const Json g = "grupos_permissao";
  struct {
    const char* op;
    Json args;
  } casos[] = {{"esquema_cadastro", Json::array({g})},
               {"listar_cadastro", Json::array({g})},
               {"obter_registro", Json::array({g, 1})},
               {"salvar_registro", Json::array({g, Json{{"nome", "X"}}})},
               {"definir_ativo_registro", Json::array({g, 1, false})},
               {"excluir_registro", Json::array({g, 1})},
               {"opcoes_referencia", Json::array({g})},
               {"ler_configuracao", Json::array({"email"})},
               {"salvar_configuracao", Json::array({"email", Json{{"smtp_host", "x"}}})}};
  // Each operation must be refused for lack of login. The default in value() turns a missing
  // requer_login into a failed check instead of an exception.
  for (const auto& c : casos) {
    Json r = chamar(c.op, c.args);
    EXPECT_FALSE(r["ok"].get<bool>()) << c.op;
    EXPECT_TRUE(r.value("requer_login", false)) << c.op << r.dump();
  }
  // The settings schema is answered without login, and an unknown key gets its own error instead
  // of a login refusal.
  Json e = chamar("esquema_configuracao", Json::array({"email"}));
  EXPECT_TRUE(e["ok"].get<bool>());
  EXPECT_EQ(e["titulo"], "Configuração de E-mail (SMTP)");
  EXPECT_EQ(chamar("esquema_configuracao", Json::array({"x"}))["erro"], "Configuração desconhecida: x");
}

TEST_F(Ponte, UsuarioComGrupoDaEmpresaAtiva) {
  entrar();
  const int64_t gerentes = criar_grupo("Gerentes", "Clientes");
  // Grupo inexistente: recusado antes de gravar o usuário.
  Json ruim = chamar("salvar_registro", Json::array({"usuarios", Json{{"nome", "Ana"}, {"login", "ana"},
                                                                     {"senha", "abcd"}, {"grupo_permissao_id", 999}}}));
  EXPECT_FALSE(ruim["ok"].get<bool>());
  EXPECT_EQ(ruim["erro"], "Grupo de permissão não encontrado nesta empresa.");
  // Counts in the installation database itself, because an error response doesn't prove that the
  // user was left out.
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios WHERE login='ana'"), "0");

  Json ok = chamar("salvar_registro", Json::array({"usuarios", Json{{"nome", "Ana"}, {"login", "ana"},
                                                                   {"senha", "abcd"}, {"grupo_permissao_id", gerentes}}}));
  ASSERT_TRUE(ok["ok"].get<bool>()) << ok.dump();
  const int64_t ana = ok["registro"]["id"];
  EXPECT_EQ(ok["registro"]["grupo_permissao_id"], gerentes);
  EXPECT_TRUE(ok["registro"]["senha"].is_null());
  // Searching the whole serialized response also catches a hash placed in some other field.
  EXPECT_EQ(ok.dump().find("pbkdf2"), std::string::npos);

  // Atualização sem a chave do grupo mantém o vínculo; com ela vazia, acesso total (null).
  Json u = chamar("salvar_registro", Json::array({"usuarios", Json{{"id", ana}, {"email", "a@b.c"}}}));
  EXPECT_EQ(u["registro"]["grupo_permissao_id"], gerentes);
  Json lista = chamar("listar_cadastro", Json::object({{"chave", "usuarios"}, {"filtro", "ANA"}}));
  ASSERT_EQ(lista["registros"].size(), 1u);
  EXPECT_EQ(lista["registros"][0]["grupo_permissao_id"], gerentes);
  u = chamar("salvar_registro", Json::array({"usuarios", Json{{"id", ana}, {"grupo_permissao_id", ""}}}));
  EXPECT_TRUE(u["registro"]["grupo_permissao_id"].is_null());
  // O administrador não tem vínculo: grupo vazio na lista.
  lista = chamar("listar_cadastro", Json::array({"usuarios"}));
  // Two users: the administrator and Ana, whose first, refused save left no row.
  ASSERT_EQ(lista["registros"].size(), 2u);
  EXPECT_EQ(lista["registros"][0]["nome"], "Administrador");
  EXPECT_TRUE(lista["registros"][0]["grupo_permissao_id"].is_null());
  // Opções de usuários vêm do banco da instalação; papel desconhecido é `ok` false.
  Json itens = chamar("opcoes_referencia", Json::array({"usuarios"}));
  EXPECT_EQ(itens["itens"].size(), 2u);
  Json papel = chamar("opcoes_referencia", Json::array({"pessoas:astronauta"}));
  EXPECT_FALSE(papel["ok"].get<bool>());
  EXPECT_TRUE(papel.contains("erro"));
  EXPECT_FALSE(chamar("opcoes_referencia", Json::array({"nada"}))["ok"].get<bool>());

  // Grupo em uso por um vínculo não é excluído.
  chamar("salvar_registro", Json::array({"usuarios", Json{{"id", ana}, {"grupo_permissao_id", gerentes}}}));
  // The link was cleared earlier, so the call above restores it; that one user is the 1 in the
  // message.
  Json ex = chamar("excluir_registro", Json::array({"grupos_permissao", gerentes}));
  EXPECT_FALSE(ex["ok"].get<bool>());
  EXPECT_EQ(ex["erro"], "Não é possível excluir: há 1 usuário deste grupo. Mude o grupo deles antes.");
}

TEST_F(Ponte, ConfiguracaoSemEcoDeSenha) {
  entrar();
  Json s = chamar("salvar_configuracao", Json::array({"sincronizacao", Json{{"senha", "pg-secreta"}, {"host", "h"}}}));
  // Comparing the full text proves that nothing but ok is returned, neither the password nor the
  // other data.
  EXPECT_EQ(s.dump(), R"({"ok":true})");
  Json l = chamar("ler_configuracao", Json::array({"sincronizacao"}));
  EXPECT_EQ(l["dados"]["senha"], "");
  EXPECT_EQ(l["dados"]["host"], "h");
  EXPECT_EQ(l.dump().find("pg-secreta"), std::string::npos);
  Json r = chamar("salvar_configuracao", Json::array({"personalizacao", Json{{"cor_primaria", "azul"}}}));
  // The exact text also fixes the key order, with ok before erro.
  EXPECT_EQ(r.dump(), R"({"ok":false,"erro":"Informe a cor no formato #RRGGBB."})");
}
