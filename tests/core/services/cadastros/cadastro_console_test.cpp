// Pelo quelta-console, como um script usaria a ponte: um cadastro gravado, filtrado, desativado,
// recusado na exclusão enquanto usado e depois excluído; um grupo de configuração lido, gravado e
// lido de novo com a senha vazia. O sqlite3 confere o que ficou nos arquivos.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <optional>
#include <sstream>

#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

using Json = nlohmann::ordered_json;

namespace {

const std::filesystem::path CONSOLE = std::filesystem::path(QUELTA_BUILD) / "quelta-console";

// GoogleTest builds a new fixture object for each test, so the two tests share no folder and each
// starts from new databases. Calls to rodar within one test would share them.
class Console : public ::testing::Test {
 protected:
  void SetUp() override {
    // The skip returns from SetUp at once and the test body does not run. That is why the folder
    // is held in an optional: it is created only after this check.
    if (!std::filesystem::exists(CONSOLE)) GTEST_SKIP() << "quelta-console não foi construído";
    temporaria_.emplace("quelta_console_");
    raiz = temporaria_->caminho();
  }
  // Roda as chamadas (uma por linha) num console só e devolve as respostas, uma por chamada.
  std::vector<Json> rodar(const std::vector<Json>& chamadas) {
    std::filesystem::path entrada = raiz / "entrada.jsonl";
    std::ofstream f(entrada);
    // dump() without indentation writes no line breaks and escapes those inside strings, so each
    // call takes exactly one line.
    for (const Json& c : chamadas) f << c.dump() << "\n";
    // Closing flushes the buffer before the console opens the file; otherwise it could read a
    // truncated list of calls.
    f.close();
    int st = 0;
    // The two assignments apply only to this command: the data folder becomes the test's own, and
    // the initial password is the one the tests pass to "entrar". The calls arrive by redirection,
    // so their JSON needs no shell quoting.
    std::string saida = apoio::executar("LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) +
                                            " QUELTA_SENHA_INICIAL=Inicial#2026 " +
                                            apoio::aspas_shell(CONSOLE.string()) + " < " +
                                            apoio::aspas_shell(entrada.string()),
                                        &st);
    // EXPECT and not ASSERT, because ASSERT macros need a function that returns void.
    EXPECT_EQ(st, 0) << saida;
    std::vector<Json> respostas;
    std::istringstream linhas(saida);
    for (std::string l; std::getline(linhas, l);) respostas.push_back(Json::parse(l));
    EXPECT_EQ(respostas.size(), chamadas.size()) << saida;
    // Fills up with null values when answers are missing, so the fixed indexes in the tests stay
    // within bounds; the mismatch was already reported on the line above.
    respostas.resize(chamadas.size());
    return respostas;
  }
  // The sqlite3 program separates columns with "|" and ends each row with a newline. The final
  // newlines are removed, so a single row compares directly with text such as "2|nulo".
  std::string sqlite(const std::string& arquivo, const std::string& sql) {
    std::string s = apoio::executar("sqlite3 " + apoio::aspas_shell((raiz / "QueltaPDV" / arquivo).string()) +
                                    " " + apoio::aspas_shell(sql));
    while (!s.empty() && s.back() == '\n') s.pop_back();
    return s;
  }
  std::optional<apoio::PastaTemporaria> temporaria_;
  std::filesystem::path raiz;
};

}  // namespace

TEST_F(Console, CadastroDeGrupoDoComecoAoFim) {
  // Banco novo: o administrador é o usuário 1, o grupo será o 1 e a usuária nova a 2.
  auto r = rodar({
      Json::array({"entrar", "admin", "Inicial#2026"}),
      Json::array({"trocar_senha", "Inicial#2026", "Outra#2026"}),
      Json::array({"salvar_registro", "grupos_permissao", Json{{"nome", " Caixa 100% "}, {"permissoes_vevazo", "Clientes"}}}),
      Json::array({"salvar_registro", "grupos_permissao", Json{{"nome", "Gerência"}}}),
      Json::array({"listar_cadastro", "grupos_permissao", "100%"}),
      Json::array({"listar_cadastro", "grupos_permissao", "GERÊN"}),
      Json::array({"salvar_registro", "usuarios", Json{{"nome", "Ana"}, {"login", "ana"}, {"senha", "abcd"},
                                                        {"grupo_permissao_id", 1}}}),
      Json::array({"definir_ativo_registro", "grupos_permissao", 1, false}),
      Json::array({"listar_cadastro", "grupos_permissao", "", false}),
      Json::array({"excluir_registro", "grupos_permissao", 1}),
      Json::array({"salvar_registro", "usuarios", Json{{"id", 2}, {"grupo_permissao_id", nullptr}}}),
      Json::array({"excluir_registro", "grupos_permissao", 1}),
      Json::array({"listar_cadastro", "grupos_permissao"}),
  });
  ASSERT_TRUE(r[0]["ok"].get<bool>()) << r[0].dump();
  ASSERT_EQ(r[1].dump(), R"({"ok":true})");
  // From here call n, counted from 0, is at r[n-1] for n of 2 or more: the refused deletion is
  // call 9 and is read from r[8].
  r.erase(r.begin() + 1);  // a troca do primeiro acesso; os índices abaixo seguem sem ela
  EXPECT_EQ(r[1]["registro"]["nome"], "Caixa 100%");
  EXPECT_EQ(r[1]["registro"]["id"], 1);
  ASSERT_EQ(r[3]["registros"].size(), 1u) << r[3].dump();
  EXPECT_EQ(r[3]["registros"][0]["nome"], "Caixa 100%");
  // The term differs from "Gerência" in case, including the accented letter. SQLite's built-in
  // LIKE ignores case only for ASCII letters, so on its own it would miss this row.
  ASSERT_EQ(r[4]["registros"].size(), 1u) << r[4].dump();
  EXPECT_EQ(r[4]["registros"][0]["nome"], "Gerência");
  EXPECT_EQ(r[5]["registro"]["grupo_permissao_id"], 1) << r[5].dump();
  EXPECT_EQ(r[6].dump(), R"({"ok":true})");
  // Group 1 was deactivated by the call before, and the final false in this listing leaves
  // inactive entries out.
  ASSERT_EQ(r[7]["registros"].size(), 1u);
  EXPECT_EQ(r[7]["registros"][0]["nome"], "Gerência");
  // Being inactive is not enough to delete the group: Ana still belongs to it.
  EXPECT_FALSE(r[8]["ok"].get<bool>());
  EXPECT_NE(r[8]["erro"].get<std::string>().find("usuário deste grupo"), std::string::npos) << r[8].dump();
  // The id makes this an update, and the explicit null takes Ana out of the group. Only then does
  // the same deletion succeed in r[10].
  EXPECT_TRUE(r[9]["registro"]["grupo_permissao_id"].is_null()) << r[9].dump();
  EXPECT_EQ(r[10].dump(), R"({"ok":true})");
  ASSERT_EQ(r[11]["registros"].size(), 1u);

  EXPECT_EQ(sqlite("quelta_pdv.db", "SELECT nome FROM grupos_permissao"), "Gerência");
  // The user is in the installation database, but the group link is in the company one. The row
  // survives with a null group; ifnull makes that visible, as sqlite3 prints null as empty text.
  EXPECT_EQ(sqlite("quelta_pdv.db", "SELECT usuario_id, ifnull(grupo_permissao_id, 'nulo') FROM permissoes_usuario_empresa"),
            "2|nulo");
  // Compares 13 characters, the length of "pbkdf2_sha256", to check the hash format without
  // depending on the rest of the value.
  EXPECT_EQ(sqlite("quelta_instalacao.db", "SELECT login, substr(senha_hash, 1, 13) FROM usuarios WHERE id = 2"),
            "ana|pbkdf2_sha256");
}

TEST_F(Console, ConfiguracaoComSenhaQueNaoVolta) {
  auto r = rodar({
      Json::array({"ler_configuracao", "email"}),
      Json::array({"entrar", "admin", "Inicial#2026"}),
      Json::array({"trocar_senha", "Inicial#2026", "Outra#2026"}),
      Json::array({"ler_configuracao", "email"}),
      Json::array({"salvar_configuracao", "email", Json{{"smtp_host", " smtp.exemplo.com "}, {"smtp_senha", "segredo-smtp"},
                                                         {"smtp_porta", "465"}}}),
      Json::array({"ler_configuracao", "email"}),
      Json::array({"salvar_configuracao", "email", Json{{"smtp_senha", ""}, {"smtp_porta", "0"}}}),
  });
  // This first call comes before "entrar", so it must be answered with a request to log in.
  EXPECT_TRUE(r[0]["requer_login"].get<bool>());
  ASSERT_EQ(r[2].dump(), R"({"ok":true})");
  r.erase(r.begin() + 2);  // a troca do primeiro acesso
  // Nothing has been saved yet, so this is the default port.
  EXPECT_EQ(r[2]["dados"]["smtp_porta"], 587);
  EXPECT_EQ(r[3].dump(), R"({"ok":true})");
  EXPECT_EQ(r[4]["dados"]["smtp_host"], "smtp.exemplo.com");
  // The port was sent as the text "465" and comes back as a number.
  EXPECT_EQ(r[4]["dados"]["smtp_porta"], 465);
  EXPECT_EQ(r[4]["dados"]["smtp_senha"], "");
  EXPECT_EQ(r[5]["erro"], "Porta não pode ser menor que 1.");
  // Covers the answer to the save and the refused save as well, not just the readings.
  for (const Json& x : r) EXPECT_EQ(x.dump().find("segredo-smtp"), std::string::npos);
  // The last save was refused because of port 0, so none of it may reach the file: the row keeps
  // the password and port of the earlier save.
  EXPECT_EQ(sqlite("quelta_pdv.db", "SELECT smtp_senha, smtp_porta FROM configuracoes_email"), "segredo-smtp|465");
}
