// Operações de sessão pela ponte: status antes e depois do login, entrar e sair, login falho
// que não derruba quem estava, empresa inativa, operador excluído, troca de senha e de empresa.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <thread>

#include "api/vevazo_api.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::VevazoApi;
namespace us = quelta::usuario_service;

// These tests follow the operator's session through the API: status, login, logout, change of
// password and change of company. The fixture keeps one API object per test, and that object
// remembers who is logged in, while users and companies live in the installation database. Tests
// therefore check both sides, reading replies and also querying or changing the database directly.
// The active company is checked through the database module and outlives a failed login. The first
// status or login call also creates the initial administrator, which several tests rely on.
class SessaoPonte : public apoio_acesso::Instalacao {
 protected:
  Json chamar(const std::string& op, Json args = Json()) { return api.chamar(op, args); }
  // Sends named arguments. Without a company, `empresa_id` still goes, as null, which leaves the
  // active company as it is.
  Json entrar(const std::string& login, const std::string& senha, Json empresa = nullptr) {
    return chamar("entrar", Json{{"login", login}, {"senha", senha}, {"empresa_id", empresa}});
  }
  // Ids are looked up by CNPJ so tests do not assume insertion order. `stoll` throws if the query
  // gives no number.
  int64_t id_empresa(const std::string& cnpj) {
    return std::stoll(sqlite(banco_instalacao(), "SELECT id FROM empresas_instaladas WHERE cnpj='" + cnpj + "'"));
  }
  VevazoApi api;
};

// Takes the list by value, so sorting it leaves the caller's copy alone. Comparing the reply with
// this result proves that it arrives sorted.
Json ordenadas(std::vector<std::string> v) {
  std::sort(v.begin(), v.end());
  return Json(v);
}

TEST_F(SessaoPonte, StatusEntrarESair) {
  Json s = chamar("status");
  EXPECT_EQ(s["ok"], true);
  EXPECT_EQ(s["operador"], "—");
  EXPECT_EQ(s["terminal"], "Videro");
  EXPECT_EQ(s["versao"], "0.1.0");
  EXPECT_EQ(s["cor_primaria"], "#1E3A5F");
  // Comparing the dumped text pins the key order too, and shows that no other key appears before
  // login.
  EXPECT_EQ(s["sessao"].dump(), R"({"autenticado":false,"permissoes":[]})");
  EXPECT_EQ(s["acoes"], Json::array());
  EXPECT_EQ(s["acoes_controladas"], Json(us::acoes_controladas()));
  EXPECT_EQ(s["acoes_controladas"].size(), 77u);
  EXPECT_EQ(s["acoes_controladas"], ordenadas(s["acoes_controladas"].get<std::vector<std::string>>()));
  EXPECT_TRUE(s["empresa_ativa_id"].is_null());  // o banco padrão legado serve
  EXPECT_TRUE(s["empresa_cnpj"].is_null());
  // O status criou o administrador inicial, uma vez.
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT login FROM usuarios"), "admin");

  // Spaces around the login and its capital letter are ignored: "  Admin " enters as "admin".
  Json e = entrar("  Admin ", apoio_acesso::SENHA_INICIAL);
  EXPECT_EQ(e["ok"], true);
  EXPECT_EQ(e["autenticado"], true);
  EXPECT_EQ(e["nome"], "Administrador");
  EXPECT_EQ(e["login"], "admin");
  EXPECT_EQ(e["grupo"], "Acesso total");
  EXPECT_EQ(e["primeiro_acesso"], true);
  EXPECT_EQ(e["permissoes"].size(), 56u);
  EXPECT_EQ(e["acoes"], e["acoes_controladas"]);  // acesso total: todas as ações
  // The login reply describes the user, so this guards against the password hash being sent along.
  EXPECT_FALSE(e.contains("senha_hash"));

  s = chamar("status");
  EXPECT_EQ(s["operador"], "Administrador");
  EXPECT_EQ(s["sessao"]["autenticado"], true);
  EXPECT_EQ(s["acoes"].size(), 77u);

  // A cor vem do grupo personalizacao, cuja linha o status criou.
  sqlite(pasta() / "quelta_pdv.db", "UPDATE configuracoes_aparencia SET cor_primaria='#112233'");
  EXPECT_EQ(chamar("status")["cor_primaria"], "#112233");

  EXPECT_EQ(chamar("sair").dump(), R"({"ok":true})");
  EXPECT_EQ(chamar("status")["operador"], "—");
  EXPECT_EQ(api.operador_id(), std::nullopt);
  // Several status calls and a login later there is still one user, so creating the administrator
  // is not repeated.
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios"), "1");
}

TEST_F(SessaoPonte, EntrarFalhoMantemQuemEstava) {
  // The administrator enters first, so each failure below has a session that it could wrongly end.
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  criar_usuario("Ana", "ana", "senha-ana", /*ativo=*/false);
  // Wrong password, unknown login, empty fields, and Ana with her right password but an inactive
  // account.
  const std::pair<const char*, const char*> falhas[] = {
      {"admin", "errada"}, {"ninguem", "x"}, {"", ""}, {"ana", "senha-ana"}};
  for (auto [login, senha] : falhas) {
    Json r = entrar(login, senha);
    EXPECT_EQ(r["ok"], false);
    // `requer_login` would tell the caller that nobody is logged in, which is untrue while the
    // earlier session stands.
    EXPECT_FALSE(r.contains("requer_login")) << r.dump();
    EXPECT_EQ(chamar("status")["operador"], "Administrador") << login;
  }
  EXPECT_EQ(entrar("ana", "senha-ana")["erro"], "Este usuário está inativo. Procure o administrador.");
  // Login que não é texto: recusado com a mensagem, sem derrubar ninguém.
  EXPECT_EQ(chamar("entrar", Json::array({42, "x"})).dump(),
            R"({"ok":false,"erro":"O argumento 'login' deve ser um texto."})");
  EXPECT_EQ(chamar("status")["operador"], "Administrador");
}

TEST_F(SessaoPonte, EmpresaNoEntrarENaTroca) {
  // Registered as Zeta, Alfa, Beta, but listed below as Alfa, Zeta: ordered by name and without
  // the inactive one.
  us::registrar_empresas({empresa("22222222000122", "Zeta Comércio"), empresa("11111111000111", "Alfa Ltda"),
                          empresa("33333333000133", "Beta Inativa", false)});
  database::selecionar_empresa("22222222000122");
  admin_sem_troca_de_senha();
  int64_t alfa = id_empresa("11111111000111"), beta = id_empresa("33333333000133");

  Json lista = chamar("listar_empresas_instaladas");
  EXPECT_EQ(lista["empresas"].size(), 2u);
  EXPECT_EQ(lista["empresas"][0].dump(),
            Json({{"id", alfa}, {"cnpj", "11111111000111"}, {"razao_social", "Alfa Ltda"}}).dump());
  EXPECT_EQ(lista["empresas"][1]["razao_social"], "Zeta Comércio");

  // Empresa inativa ou inexistente: nem troca nem autentica.
  for (Json id : {Json(beta), Json(9999), Json("abc")}) {
    // The password is right, so the company alone causes the refusal. Inactive, missing and
    // non-numeric ids give the same message, and Zeta stays active.
    EXPECT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL, id).dump(),
              R"({"ok":false,"erro":"Empresa não encontrada."})");
    EXPECT_EQ(api.operador_id(), std::nullopt);
    EXPECT_EQ(database::empresa_ativa_cnpj(), "22222222000122");
  }
  // A escolha vale antes da autenticação e fica mesmo quando ela falha.
  EXPECT_EQ(entrar("admin", "errada", alfa)["ok"], false);
  EXPECT_EQ(database::empresa_ativa_cnpj(), "11111111000111");

  Json e = entrar("admin", apoio_acesso::SENHA_INICIAL, alfa);
  ASSERT_EQ(e["ok"], true) << e.dump();
  Json s = chamar("status");
  EXPECT_EQ(s["empresa_ativa_id"], alfa);
  EXPECT_EQ(s["empresa_razao_social"], "Alfa Ltda");
  // The CNPJ is stored as bare digits and shown masked: 11111111000111 becomes 11.111.111/0001-11.
  EXPECT_EQ(s["empresa_cnpj"], "11.111.111/0001-11");

  // Changing company keeps the operator logged in, and the reply already describes the new
  // company.
  Json t = chamar("trocar_empresa", Json::array({id_empresa("22222222000122")}));
  EXPECT_EQ(t["ok"], true);
  EXPECT_EQ(t["empresa_razao_social"], "Zeta Comércio");
  EXPECT_EQ(t["operador"], "Administrador");
  EXPECT_EQ(chamar("trocar_empresa", Json::array({beta})).dump(), R"({"ok":false,"erro":"Empresa não encontrada."})");
  EXPECT_EQ(database::empresa_ativa_cnpj(), "22222222000122");
}

TEST_F(SessaoPonte, OperadorExcluidoENinguem) {
  chamar("status");  // cria o administrador
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  ASSERT_EQ(entrar("ana", "senha-ana")["ok"], true);
  EXPECT_EQ(api.operador_id(), ana);
  // Deletes the row behind the API's back while Ana's session is open. The next calls must notice
  // that the user is gone instead of trusting the remembered id.
  sqlite(banco_instalacao(), "DELETE FROM usuarios WHERE login='ana'");
  Json r = chamar("trocar_empresa", Json::array({1}));
  EXPECT_EQ(r["requer_login"], true);
  EXPECT_EQ(r["erro"], "Faça login para continuar.");
  EXPECT_EQ(chamar("status")["operador"], "—");
  EXPECT_EQ(chamar("trocar_senha", Json::array({"senha-ana", "outra"}))["requer_login"], true);

  // O id da linha excluída não volta (AUTOINCREMENT): o próximo usuário não herda a sessão nem
  // o que estava ligado à excluída, mesmo com a exclusão feita por fora do programa.
  int64_t bia = criar_usuario("Bia", "bia", "senha-bia");
  // If the id were reused, Bia would get Ana's old number and the stale session would become hers.
  ASSERT_GT(bia, ana);
  EXPECT_EQ(chamar("status")["operador"], "—");
  EXPECT_EQ(chamar("trocar_empresa", Json::array({1}))["requer_login"], true);
}

TEST_F(SessaoPonte, TrocaDeSenhaNaoDerrubaOOperador) {
  // With nobody logged in, the refusal has its own text and also asks for login.
  Json sem = chamar("trocar_senha", Json::array({"a", "bcde"}));
  EXPECT_EQ(sem.dump(), R"({"ok":false,"erro":"Ninguém está autenticado.","requer_login":true})");
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  // Wrong current password, a new one of three characters, and a new one equal to the current.
  // None of them may end the session.
  const std::pair<const char*, const char*> recusas[] = {
      {"errada", "nova-senha"}, {apoio_acesso::SENHA_INICIAL, "abc"}, {apoio_acesso::SENHA_INICIAL, apoio_acesso::SENHA_INICIAL}};
  for (auto [atual, nova] : recusas) {
    Json r = chamar("trocar_senha", Json::array({atual, nova}));
    EXPECT_EQ(r["ok"], false);
    EXPECT_FALSE(r.contains("requer_login")) << r.dump();
    EXPECT_EQ(chamar("status")["operador"], "Administrador");
  }
  EXPECT_EQ(chamar("trocar_senha", Json::array({"errada", "nova-senha"}))["erro"], "A senha atual está incorreta.");
  EXPECT_EQ(chamar("trocar_senha", Json{{"senha_atual", apoio_acesso::SENHA_INICIAL}, {"nova", "nova-senha"}}).dump(),
            R"({"ok":true})");
  chamar("sair");
  // The old password must stop working. Entering with the new one then reports `primeiro_acesso`
  // false, which was true for the initial password.
  EXPECT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], false);
  Json e = entrar("admin", "nova-senha");
  EXPECT_EQ(e["ok"], true);
  EXPECT_EQ(e["primeiro_acesso"], false);
}

// Eight threads share one API object: odd numbers ask for status and even ones log in, so 4 logins
// must succeed. Either call may be the one that creates the administrator, and the check and the
// insert must not interleave into two rows.
TEST_F(SessaoPonte, StatusEEntrarSobrepostosCriamUmSoAdministrador) {
  std::vector<std::thread> ts;
  std::atomic<int> entraram{0};
  for (int i = 0; i < 8; ++i)
    ts.emplace_back([&, i] {
      // `i` is captured by value because the loop changes it while threads run. The counter is
      // shared by reference and is atomic for that reason.
      if (i % 2)
        api.chamar("status", Json());
      else if (api.chamar("entrar", Json::array({"admin", apoio_acesso::SENHA_INICIAL}))["ok"] == true)
        ++entraram;
    });
  // All threads must finish before the counter is read and before the locals they refer to go
  // away.
  for (auto& t : ts) t.join();
  EXPECT_EQ(entraram.load(), 4);
  EXPECT_EQ(sqlite(banco_instalacao(), "SELECT count(*) FROM usuarios"), "1");
}

TEST_F(SessaoPonte, CatalogoDePermissoes) {
  Json c = chamar("permissoes_disponiveis")["catalogo"];
  ASSERT_EQ(c.size(), 2u);
  // "vevazo" comes before "pdv", which is not alphabetical, so the JSON type has to preserve
  // insertion order.
  EXPECT_EQ(c.begin().key(), "vevazo");
  EXPECT_EQ(c["vevazo"].size(), 7u);
  EXPECT_EQ(c["pdv"].size(), 4u);
  EXPECT_EQ(c["vevazo"][0]["grupo"], "Cadastros");
  EXPECT_EQ(c["vevazo"][0]["chaves"][0], "Clientes");
  EXPECT_EQ(c["pdv"][3].dump(), R"({"grupo":"Sistema","chaves":["Configuracoes"]})");
  // Sums the keys of every group in both scopes, so a key added or dropped anywhere changes the
  // total.
  size_t total = 0;
  for (auto& [escopo, grupos] : c.items())
    for (auto& g : grupos) total += g["chaves"].size();
  EXPECT_EQ(total, 73u);
}

}  // namespace
