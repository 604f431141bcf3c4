// quelta-console numa pasta de dados nova: um script curto, uma resposta JSON por linha.
#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "core/database/database.hpp"
#include "core/services/usuarios/usuario_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/processo.hpp"

namespace {

using Json = nlohmann::ordered_json;

class Console : public ::testing::Test {
 protected:
  // Roda o console com as linhas dadas na entrada; devolve as linhas da saída.
  std::vector<std::string> rodar(const std::vector<std::string>& linhas, const std::string& senha) {
    std::filesystem::path script = raiz / "script.txt";
    std::ofstream f(script);
    for (const std::string& l : linhas) f << l << "\n";
    f.close();
    int st = 0;
    std::string saida = apoio::executar(
        "env LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=" +
            apoio::aspas_shell(senha) + " " + apoio::aspas_shell(std::string(QUELTA_BUILD) + "/quelta-console") +
            " < " + apoio::aspas_shell(script.string()),
        &st);
    EXPECT_EQ(st, 0) << saida;
    std::vector<std::string> r;
    std::istringstream in(saida);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
  }
  apoio::PastaTemporaria temporaria{"quelta_console_"};
  const std::filesystem::path raiz = temporaria.caminho();
};

TEST_F(Console, RespondeUmScriptCurto) {
  const std::string senha = "Primeira-Senha-9";
  std::vector<std::string> saida = rodar(
      {
          R"(["status"])",
          R"({"operacao": "entrar", "argumentos": {"login": "admin", "senha": ")" + senha + R"("}})",
          "",
          R"(["entrar", "admin", "errada"])",
          R"(["nao_existe"])",
          "isto não é JSON",
          R"({"operacao": "status", "argumentos": {"extra": 1}})",
          R"({"operacao": "status", "argumentos": []})",
          R"(["trocar_empresa", 1])",
          R"(["trocar_senha", ")" + senha + R"(", "Segunda-Senha-9"])",
          R"(["trocar_empresa", 1])",
          "[\"status\", " + std::string(100000, '[') + std::string(100000, ']') + "]",
          R"(["status", {"a": )" + std::string(100000, '[') + "}]",
          R"(["fechamento_confirmado"])",
      },
      senha);
  ASSERT_EQ(saida.size(), 13u);
  std::vector<Json> r;
  for (const std::string& l : saida) r.push_back(Json::parse(l));
  EXPECT_EQ(r[0]["operador"], "—");
  EXPECT_EQ(r[0]["sessao"]["autenticado"], false);
  EXPECT_EQ(r[1]["ok"], true);
  EXPECT_EQ(r[1]["primeiro_acesso"], true);
  EXPECT_EQ(r[2].dump(), R"({"ok":false,"erro":"Login ou senha inválidos."})");
  EXPECT_EQ(r[3].dump(), R"({"falha":"Operação desconhecida: nao_existe."})");
  EXPECT_TRUE(r[4].contains("falha"));
  EXPECT_TRUE(r[5].contains("falha"));
  EXPECT_EQ(r[6]["operador"], "Administrador");  // o login falho não derrubou o operador
  // Até trocar a senha do primeiro acesso, a ponte só deixa trocar a senha (e sair, status).
  EXPECT_EQ(r[7].dump(),
            R"({"ok":false,"erro":"Troque a sua senha do primeiro acesso antes de continuar.","requer_troca_senha":true})");
  EXPECT_EQ(r[8].dump(), R"({"ok":true})");
  EXPECT_EQ(r[9].dump(), R"({"ok":false,"erro":"Empresa não encontrada."})");
  // 100 mil níveis (fechados ou não): recusados na leitura, e o console segue com a próxima linha.
  for (int i : {10, 11})
    EXPECT_EQ(r[i].dump(), R"({"falha":"Linha recusada: O pedido tem listas ou mapas aninhados além de 256 níveis e foi recusado."})");
  EXPECT_EQ(r[12], false);

  // A pasta de dados é a de LOCALAPPDATA, e a senha inicial não ficou gravada em claro.
  std::filesystem::path banco = raiz / "QueltaPDV" / "quelta_instalacao.db";
  ASSERT_TRUE(std::filesystem::exists(banco));
  std::string bytes = apoio::executar("cat " + apoio::aspas_shell(banco.string()) + " " +
                                      apoio::aspas_shell(banco.string() + "-wal") + " 2>/dev/null");
  EXPECT_EQ(bytes.find(senha), std::string::npos);
  EXPECT_NE(bytes.find("pbkdf2_sha256$200000$"), std::string::npos);
}

// Vários processos abrindo a mesma instalação nova ao mesmo tempo (este programa e o ponto de
// venda, ou dois consoles): um só administrador inicial.
TEST_F(Console, ProcessosSimultaneosCriamUmSoAdministrador) {
  std::filesystem::path script = raiz / "status.txt";
  std::ofstream(script) << "[\"status\"]\n";
  std::string um = "env LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) +
                   " QUELTA_SENHA_INICIAL=abcd1234 " +
                   apoio::aspas_shell(std::string(QUELTA_BUILD) + "/quelta-console") + " < " +
                   apoio::aspas_shell(script.string()) + " > " + apoio::aspas_shell(raiz.string()) + "/saida_";
  std::string todos;
  for (int i = 0; i < 6; ++i) todos += um + std::to_string(i) + " & ";
  int st = 0;
  std::string saida = apoio::executar(todos + "wait", &st);
  EXPECT_EQ(st, 0) << saida;
  // Todos responderam o status (nenhum perdeu a corrida com um erro de login repetido).
  for (int i = 0; i < 6; ++i) {
    std::ifstream f(raiz / ("saida_" + std::to_string(i)));
    std::string linha;
    std::getline(f, linha);
    EXPECT_EQ(Json::parse(linha)["ok"], true) << linha;
  }
  std::string n = apoio::executar("sqlite3 " +
                                  apoio::aspas_shell((raiz / "QueltaPDV" / "quelta_instalacao.db").string()) +
                                  " 'SELECT count(*) FROM usuarios'");
  EXPECT_EQ(n, "1\n");
}

// Uma empresa e depois uma segunda linha no índice posta pelo sqlite3 (como o ponto de venda ou um
// instalador fariam): na partida seguinte o administrador segue com todas as chaves nas duas, e
// quem estava restrito na primeira continua restrito nela.
TEST_F(Console, EmpresaPostaNoIndicePorForaNaoTiraAsChaves) {
  namespace us = quelta::usuario_service;
  const std::string senha = "Primeira-Senha-9";
  setenv("LOCALAPPDATA", raiz.c_str(), 1);
  setenv(us::VARIAVEL_SENHA_INICIAL, senha.c_str(), 1);
  quelta::database::inicializar_instalacao();
  quelta::database::DadosEmpresa alfa;
  alfa.cnpj = "11111111000111";
  alfa.razao_social = "Alfa";
  us::registrar_empresas({alfa});
  quelta::database::selecionar_empresa(alfa.cnpj);
  {
    quelta::database::Sessao g = quelta::database::nova_sessao_global();
    us::garantir_admin_inicial(g);
    quelta::database::Registro ana = g.novo("usuarios");
    ana.definir("nome", quelta::Valor("Ana"));
    ana.definir("login", quelta::Valor("ana"));
    g.commit();
    quelta::database::Sessao e = quelta::database::nova_sessao();
    quelta::database::Registro grupo = e.novo("grupos_permissao");
    grupo.definir("nome", quelta::Valor("Caixa"));
    grupo.definir("permissoes_vevazo", quelta::Valor("Clientes"));
    e.commit();
    us::definir_grupo(e, ana.id(), grupo.id());
  }
  quelta::database::encerrar();
  unsetenv("LOCALAPPDATA");
  const auto instalacao = raiz / "QueltaPDV" / "quelta_instalacao.db";
  apoio::sqlite(instalacao, "INSERT INTO empresas_instaladas (uuid, criado_em, alterado_em, cnpj, razao_social, "
                            "arquivo_banco, ativo) SELECT 'outra', criado_em, alterado_em, '22222222000122', "
                            "'Beta', '22222222000122.db', 1 FROM empresas_instaladas");
  const std::string beta = apoio::sqlite(instalacao, "SELECT id FROM empresas_instaladas WHERE cnpj = '22222222000122'");

  std::vector<std::string> saida = rodar({R"(["entrar", "admin", ")" + senha + R"("])",
                                          R"(["trocar_senha", ")" + senha + R"(", "Segunda-Senha-9"])",
                                          R"(["trocar_empresa", )" + beta + "]"},
                                         senha);
  ASSERT_EQ(saida.size(), 3u);
  const size_t todas = us::chaves_do_escopo(us::ESCOPO_VEVAZO).size();
  Json entrada = Json::parse(saida[0]), troca = Json::parse(saida[2]);
  EXPECT_EQ(entrada["grupo"], "Acesso total") << saida[0];
  EXPECT_EQ(entrada["permissoes"].size(), todas);
  EXPECT_EQ(troca["empresa_razao_social"], "Beta") << saida[2];
  EXPECT_EQ(troca["sessao"]["grupo"], "Acesso total");
  EXPECT_EQ(troca["sessao"]["permissoes"].size(), todas);
  // Ana segue no grupo dela na primeira e não ganha acesso na que chegou por fora.
  EXPECT_EQ(apoio::sqlite(raiz / "QueltaPDV" / "empresas" / "11111111000111.db",
                          "SELECT usuario_id, ifnull(grupo_permissao_id, '-') FROM permissoes_usuario_empresa ORDER BY 1"),
            "1|-\n2|1");
  EXPECT_EQ(apoio::sqlite(raiz / "QueltaPDV" / "empresas" / "22222222000122.db",
                          "SELECT usuario_id, ifnull(grupo_permissao_id, '-') FROM permissoes_usuario_empresa"),
            "1|-");
}

// A pasta de dados guarda hashes e segredos: pasta 0700 e bancos 0600 (com -wal e -shm), também
// quando a pasta e o banco já existiam com as permissões abertas de antes.
TEST_F(Console, PastaDeDadosSoDoDono) {
  namespace fs = std::filesystem;
  const fs::path dados = raiz / "QueltaPDV";
  fs::create_directories(dados);
  fs::permissions(dados, fs::perms(0755));
  std::ofstream(dados / "quelta_pdv.db").close();
  fs::permissions(dados / "quelta_pdv.db", fs::perms(0644));
  std::vector<std::string> saida =
      rodar({R"(["status"])", R"(["entrar", "admin", "abcd1234"])", R"(["status"])"}, "abcd1234");
  ASSERT_EQ(saida.size(), 3u);
  auto modo = [](const fs::path& p) { return static_cast<int>(fs::status(p).permissions() & fs::perms::all); };
  EXPECT_EQ(modo(dados), 0700);
  for (const char* arquivo : {"quelta_instalacao.db", "quelta_pdv.db"})
    EXPECT_EQ(modo(dados / arquivo), 0600) << arquivo;
  // O console já saiu: o -wal e o -shm podem ter sido apagados; os que ficaram são só do dono.
  for (const fs::directory_entry& e : fs::recursive_directory_iterator(dados))
    if (e.is_regular_file()) {
      EXPECT_EQ(modo(e.path()) & 077, 0) << e.path();
    }
}

}  // namespace
