// A tabela de operações: nada roda sem login fora da lista de isentas (e a lista é a do
// programa), a ligação dos argumentos, a guarda por chave de ação e as respostas de erro.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <set>

#include "api/operacao.hpp"
#include "api/vevazo_api.hpp"
#include "core/comum/json_limitado.hpp"
#include "janela/janela.hpp"
#include "tests/api/apoio_acesso.hpp"

namespace {

using namespace quelta;
using api::Chamada;
using api::FalhaChamada;
using api::VevazoApi;

// As operações que servem à tela de login, à janela e ao menu Ajuda: as únicas sem login.
const std::set<std::string> ISENTAS = {
    "entrar",          "sair",           "status",          "listar_empresas_instaladas",
    "permissoes_disponiveis", "esquema_configuracao", "estado_sincronizacao", "buscar_mensagens",
    "listar_avisos",   "marcar_mensagem_lida", "indice_ajuda", "obter_topico",
    "texto_legal",     "sobre",          "resumo_computador", "escolher_diretorio",
    "minimizar",       "fechar",         "fechamento_confirmado"};

// The api member is built together with the fixture object, before SetUp runs, and has no window.
// Each test gets its own, so operations registered or wrapped by one test do not reach another.
class Ponte : public apoio_acesso::Instalacao {
 protected:
  // Arguments go by position, login first. The session stays in api, and the response is returned
  // unchecked, so callers assert on "ok" themselves.
  Json entrar(const std::string& login, const std::string& senha) {
    return api.chamar("entrar", Json::array({login, senha}));
  }
  VevazoApi api;
};

// Percorre a tabela inteira, como estiver: cada operação nova entra aqui sem mudar o teste.
TEST_F(Ponte, SemLoginSoAsIsentasRodam) {
  std::set<std::string> livres;
  int guardadas = 0;
  for (api::Operacao& op : api.operacoes().todas()) {
    if (op.livre) {
      // A free operation is only collected here and its body does not run; the names are compared
      // with ISENTAS after the loop.
      livres.insert(op.nome);
      continue;
    }
    ++guardadas;
    int corridas = 0;
    // The copy is needed because op.corpo is about to be replaced: a wrapper that called op.corpo
    // itself would recurse. The wrapper stays in the table holding a reference to this iteration's
    // counter, so the rest of the test only looks operations up and calls none of them.
    api::Corpo original = op.corpo;
    op.corpo = [&corridas, original](Chamada& c) {
      ++corridas;
      return original(c);
    };
    Json args = Json::object();
    // Mandatory parameters are filled so that a missing argument cannot be what stops the call.
    // The value hardly matters, since the body must not be reached.
    for (const api::Parametro& p : op.parametros)
      if (!p.padrao) args[p.nome] = "1";
    Json r = api.chamar(op.nome, args);
    EXPECT_EQ(r["ok"], false) << op.nome;
    EXPECT_EQ(r["requer_login"], true) << op.nome;
    EXPECT_FALSE(r.contains("sem_permissao")) << op.nome;
    // The password change has its own wording, but carries the same requer_login mark as the
    // others.
    EXPECT_EQ(r["erro"], op.nome == "trocar_senha" ? "Ninguém está autenticado." : "Faça login para continuar.")
        << op.nome;
    EXPECT_EQ(corridas, 0) << op.nome << " rodou o corpo sem login";
  }
  // Without this, an empty table or one with every operation free would pass the loop with nothing
  // checked.
  EXPECT_GT(guardadas, 0);
  for (const std::string& nome : livres) EXPECT_TRUE(ISENTAS.count(nome)) << nome << " não pode ser livre";
  // The opposite direction: a name on the list that is registered must be free. A name absent from
  // the table is tolerated here; the shorter list below holds those that must exist.
  for (const std::string& nome : ISENTAS) {
    const api::Operacao* op = api.operacoes().procurar(nome);
    if (op) {
      EXPECT_TRUE(op->livre) << nome << " devia ser livre";
    }
  }
  for (const char* nome : {"entrar", "sair", "status", "listar_empresas_instaladas", "trocar_empresa",
                           "trocar_senha", "permissoes_disponiveis", "minimizar", "fechar",
                           "fechamento_confirmado"})
    EXPECT_NE(api.operacoes().procurar(nome), nullptr) << nome;
}

TEST_F(Ponte, LigacaoDosArgumentos) {
  // Registered as free so that binding is tested without a login. The body echoes what it
  // received, which makes defaults and order visible in the response.
  api.operacoes().registrar({
      .nome = "teste_eco",
      .parametros = {api::obrigatorio("a"), api::opcional("b", 7)},
      .livre = true,
      .corpo = [](Chamada& c) -> Json {
        return api::resposta_ok({{"a", c.args["a"]}, {"b", c.args["b"]}});
      },
  });
  EXPECT_EQ(api.chamar("teste_eco", Json::array({"x"})).dump(), R"({"ok":true,"a":"x","b":7})");
  EXPECT_EQ(api.chamar("teste_eco", Json::array({"x", 2})).dump(), R"({"ok":true,"a":"x","b":2})");
  // Named arguments may come in any order: b is sent first, yet the response follows the order in
  // which the body writes its keys.
  EXPECT_EQ(api.chamar("teste_eco", Json{{"b", 3}, {"a", "y"}}).dump(), R"({"ok":true,"a":"y","b":3})");
  // In order: three values for two parameters, an unknown name c, the mandatory a missing from a
  // list and from an object, then null and a bare text. Null is refused here, but t_servico
  // further down, which has no parameters, accepts it.
  const Json ruins[] = {Json::array({"x", 1, 2}), Json{{"a", 1}, {"c", 2}}, Json::array(), Json::object(),
                        Json(), Json("texto")};
  for (const Json& r : ruins) EXPECT_THROW(api.chamar("teste_eco", r), FalhaChamada) << r.dump();
  // An unknown operation throws instead of answering with ok false, the same as a binding error.
  EXPECT_THROW(api.chamar("nao_existe", Json::array()), FalhaChamada);
  // Pelo texto (o despachante da janela).
  EXPECT_EQ(api.chamar_texto("teste_eco", R"(["z"])"), R"({"ok":true,"a":"z","b":7})");
  EXPECT_THROW(api.chamar_texto("teste_eco", "[z"), FalhaChamada);
  // Aninhamento: até o limite passa inteiro; além dele a leitura recusa antes de montar a árvore
  // (100 mil níveis derrubavam o processo), e colchetes dentro de textos não contam.
  auto aninhado = [](size_t n) { return "[" + std::string(n, '[') + std::string(n, ']') + "]"; };
  // aninhado(n) has n + 1 levels, because of the outer pair: aninhado(2) is [[[]]]. So the limit
  // minus 1 gives exactly the limit, the deepest text accepted, and aninhado(limit) is the first
  // one refused. The outer list is the argument list and a receives the rest.
  EXPECT_EQ(Json::parse(api.chamar_texto("teste_eco", aninhado(quelta::PROFUNDIDADE_MAXIMA_JSON - 1)))["ok"], true);
  for (const std::string& fundo : {aninhado(quelta::PROFUNDIDADE_MAXIMA_JSON), aninhado(100000),
                                   std::string(100000, '{'), "[" + std::string(100000, '[')})
    EXPECT_THROW(api.chamar_texto("teste_eco", fundo), FalhaChamada);
  // The escaped quote after the brackets must not be taken for the end of the text; only the next
  // quote closes it.
  EXPECT_EQ(Json::parse(api.chamar_texto("teste_eco", "[\"" + std::string(1000, '[') + "\\\"\"]"))["ok"], true);
}

// A guarda numa tabela: regra da ação x argumentos x grupo do operador.
TEST_F(Ponte, GuardaPelaChaveDeAcao) {
  int64_t ana = criar_usuario("Ana", "ana", "senha-ana");
  // Every nullptr row below must pass with just these three keys, or without needing one.
  vincular(ana, criar_grupo("Recepção", "Clientes,ContasReceber,NfseTomados"));
  struct Caso {
    const char* nome;
    api::RegraAcao regra;
    Json args;
    const char* recusa;  // nullptr: roda
  };
  // With an argument rule the action is prefix plus value: "pessoas:" and "fornecedor" give
  // "pessoas:fornecedor", which this group lacks. A missing or blank x falls back to "cliente",
  // which it has. A null rule asks only for login, and t_fora_do_mapa passes although no key in
  // the group corresponds to it.
  std::vector<Caso> casos = {
      {"t_pagar", api::acao_fixa("parcelas:pagar"), Json::array(), "Sem permissão para Contas Pagar."},
      {"t_receber", api::acao_fixa("parcelas:receber"), Json::array(), nullptr},
      {"t_fora_do_mapa", api::acao_fixa("cadastro:tipos_ordem_servico"), Json::array(), nullptr},
      {"t_so_login", nullptr, Json::array(), nullptr},
      {"t_pessoa_padrao", api::acao_com_argumento("pessoas:", "x", {}, "cliente"), Json::array(), nullptr},
      {"t_pessoa_vazia", api::acao_com_argumento("pessoas:", "x", {}, "cliente"), Json::array({""}), nullptr},
      {"t_fornecedor", api::acao_com_argumento("pessoas:", "x", {}, "cliente"), Json::array({"fornecedor"}), "Sem permissão para Fornecedores."},
      {"t_cadastro", api::acao_com_argumento("cadastro:", "x"), Json::array({"produtos"}),
       "Sem permissão para Produtos."},
      {"t_titulos", api::acao_com_argumento("documento:", "x"), Json::array({"titulos"}), nullptr},
      {"t_nfse", api::acao_com_argumento("documento:", "x"), Json::array({"nfse"}), nullptr},
      {"t_notas", api::acao_com_argumento("documento:", "x"), Json::array({"notas_saida"}),
       "Sem permissão para Nfe Saida."},
  };
  // The registered bodies keep a reference to this counter, so it must outlive every call made in
  // the test.
  int corridas = 0;
  for (const Caso& c : casos)
    api.operacoes().registrar({.nome = c.nome,
                               .parametros = {api::opcional("x", nullptr)},
                               .acao = c.regra,
                               .corpo = [&corridas](Chamada&) -> Json {
                                 ++corridas;
                                 return api::resposta_ok();
                               }});
  ASSERT_EQ(entrar("ana", "senha-ana")["ok"], true);
  for (const Caso& c : casos) {
    int antes = corridas;
    Json r = api.chamar(c.nome, c.args);
    if (c.recusa) {
      // Comparing the whole text also fixes the key order and proves that no requer_login was
      // added: the operator is logged in and only lacks the key.
      EXPECT_EQ(r.dump(), Json({{"ok", false}, {"erro", c.recusa}, {"sem_permissao", true}}).dump()) << c.nome;
      EXPECT_EQ(corridas, antes) << c.nome;
    } else {
      EXPECT_EQ(r["ok"], true) << c.nome << r.dump();
      EXPECT_EQ(corridas, antes + 1) << c.nome;
    }
  }
  // Quem não tem grupo (uma empresa só) passa em todas.
  int64_t dono = criar_usuario("Dono", "dono", "senha-dono");
  ASSERT_EQ(entrar("dono", "senha-dono")["ok"], true);
  // The second login replaced Ana's session without a "sair" in between.
  EXPECT_EQ(api.operador_id(), dono);
  for (const Caso& c : casos) EXPECT_EQ(api.chamar(c.nome, c.args)["ok"], true) << c.nome;
}

// Erros do corpo: os nomeados viram `ok` false sem requer_login (o operador segue); os outros
// fazem só aquela chamada falhar.
TEST_F(Ponte, ErrosDoCorpo) {
  // The declared type differs from the one thrown, so matching must also accept derived errors.
  // The third constructor argument replaces the default "Sem permissão para ..." text.
  api.operacoes().registrar({.nome = "t_supervisor",
                             .erros = {api::erro<PermissaoNegadaError>()},
                             .corpo = [](Chamada&) -> Json {
                               throw AutorizacaoRecusadaError("pdv", "Descontos", "Login ou senha inválidos.");
                             }});
  api.operacoes().registrar({.nome = "t_senha_errada",
                             .erros = {api::erro<ValorInvalidoError>()},
                             .corpo = [](Chamada&) -> Json {
                               throw AutenticacaoError("A senha atual está incorreta.");
                             }});
  // The runtime_error is not covered by the declared type, so it leaves as FalhaChamada with its
  // message intact.
  api.operacoes().registrar({.nome = "t_inesperado",
                             .erros = {api::erro<AutenticacaoError>()},
                             .corpo = [](Chamada&) -> Json { throw std::runtime_error("quebrou"); }});
  api.operacoes().registrar({.nome = "t_servico",
                             .livre = true,
                             .corpo = [](Chamada&) -> Json {
                               return api::mesclar(Json{{"total", 3}, {"nome", "x"}});
                             }});
  admin_sem_troca_de_senha();
  ASSERT_EQ(entrar("admin", apoio_acesso::SENHA_INICIAL)["ok"], true);
  EXPECT_EQ(api.chamar("t_supervisor", Json()).dump(),
            R"({"ok":false,"erro":"Login ou senha inválidos.","sem_permissao":true})");
  // The same AutenticacaoError given to erro_acesso yields requer_login, as checked below. Thrown
  // by a body that declares it, it must not, or a mistyped password would look like a lost
  // session.
  EXPECT_EQ(api.chamar("t_senha_errada", Json()).dump(), R"({"ok":false,"erro":"A senha atual está incorreta."})");
  try {
    api.chamar("t_inesperado", Json());
    ADD_FAILURE() << "devia falhar";
  } catch (const FalhaChamada& e) {
    EXPECT_STREQ(e.what(), "quebrou");
  }
  EXPECT_EQ(api.chamar("t_servico", Json()).dump(), R"({"ok":true,"total":3,"nome":"x"})");
  // O operador continua autenticado depois de tudo isso.
  EXPECT_EQ(api.chamar("status", Json())["operador"], "Administrador");

  // A recusa de acesso: só a falta de login leva requer_login.
  EXPECT_EQ(api::erro_acesso(AutenticacaoError("Faça login para continuar.")).dump(),
            R"({"ok":false,"erro":"Faça login para continuar.","requer_login":true})");
  EXPECT_EQ(api::erro_acesso(AutorizacaoRecusadaError("pdv", "Descontos")).dump(),
            R"({"ok":false,"erro":"Sem permissão para Descontos.","sem_permissao":true})");
}

TEST(FormatarCnpj, Exibicao) {
  // Only 14 digits are formatted, with existing punctuation ignored, so formatting twice changes
  // nothing. Other text comes back untouched, and empty text becomes nullopt, like a missing
  // value.
  const std::pair<std::optional<std::string>, std::optional<std::string>> casos[] = {
      {"12345678000195", "12.345.678/0001-95"},
      {"12.345.678/0001-95", "12.345.678/0001-95"},
      {"1234567800019", "1234567800019"},  // 13 dígitos: como está
      {"abc", "abc"},
      {"", std::nullopt},
      {std::nullopt, std::nullopt},
  };
  for (const auto& [entrada, saida] : casos) EXPECT_EQ(api::formatar_cnpj(entrada), saida) << entrada.value_or("-");
}

// Uma janela de mentira para as operações de janela.
class JanelaFalsa : public janela::Janela {
 public:
  void executar() override {}
  void ao_pedir_fechamento(std::function<bool()>) override {}
  void avaliar_script(const std::string&) override {}
  // A default-constructed future has no shared state, so nothing may wait on this result.
  std::future<std::string> avaliar(const std::string&) override { return {}; }
  void minimizar() override { ++minimizada; }
  void destruir() override { destruida_ = true; }
  bool destruida() const override { return destruida_; }
  // The prefix shows that the path came from the window and that the suggested name reached it.
  std::optional<std::string> perguntar_onde_salvar(const std::string& s) override { return "/escolhido/" + s; }
  std::optional<std::string> escolher_arquivo(const std::string&, const std::vector<janela::FiltroArquivo>&) override {
    return std::nullopt;
  }
  std::optional<std::string> escolher_pasta(const std::string&) override { return std::nullopt; }
  int minimizada = 0;
  bool destruida_ = false;
};

TEST_F(Ponte, OperacoesDaJanela) {
  // Sem janela: fechar só marca a confirmação; salvar vai para Downloads, criada na hora.
  EXPECT_EQ(api.chamar("fechamento_confirmado", Json()), false);
  EXPECT_TRUE(api.chamar("minimizar", Json()).is_null());
  std::optional<std::string> destino = api.perguntar_onde_salvar("boletos.pdf");
  ASSERT_TRUE(destino);
  EXPECT_EQ(*destino, (raiz / "Downloads" / "boletos.pdf").string());
  EXPECT_TRUE(std::filesystem::is_directory(raiz / "Downloads"));
  EXPECT_TRUE(api.chamar("fechar", Json()).is_null());
  EXPECT_EQ(api.chamar("fechamento_confirmado", Json()), true);

  // The window is declared before the bridge that points to it, so it is destroyed after it.
  JanelaFalsa j;
  VevazoApi com_janela(&j);
  com_janela.chamar("minimizar", Json());
  EXPECT_EQ(j.minimizada, 1);
  EXPECT_EQ(com_janela.perguntar_onde_salvar("a.csv"), "/escolhido/a.csv");
  // The confirmation belongs to each bridge: api has already confirmed closing, while this one
  // starts at false.
  EXPECT_FALSE(com_janela.fechamento_confirmado());
  com_janela.chamar("fechar", Json());
  EXPECT_TRUE(j.destruida_);
  EXPECT_TRUE(com_janela.fechamento_confirmado());
}

}  // namespace
