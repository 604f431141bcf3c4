// Consulta de CNPJ e mensagens do Portal contra um servidor HTTP local de respostas prontas:
// o mapeamento e as frases de cada falha (404, 429, 500, JSON ruim, resposta grande, lenta),
// o aviso gravado uma vez só e o cursor `desde`.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <nlohmann/json.hpp>

#include "core/database/database.hpp"
#include "core/services/sistema/cnpj_service.hpp"
#include "core/services/sistema/mensagem_service.hpp"
#include "tests/apoio/pasta_dados.hpp"
#include "tests/apoio/servidor_respostas.hpp"

using namespace quelta;

namespace {

// Both services find their address in environment variables, so the tests steer them to the local
// server without touching the services. The two failure helpers turn exceptions into text that can
// be compared with the sentence shown to the operator.
class ServicosDeFora : public apoio::PastaDados {
 protected:
  ServicosDeFora() : apoio::PastaDados("quelta_fora_") {}
  void SetUp() override {
    apoio::PastaDados::SetUp();
    // The extra slash at the end is deliberate: the path recorded by the server must still come
    // out as /api/cnpj/v1/ without a doubled slash.
    setenv("QUELTA_CNPJ_URL", (srv.url() + "/").c_str(), 1);
    setenv("QUELTA_PORTAL_URL", srv.url().c_str(), 1);
    database::inicializar();
  }
  // The variables belong to the whole process, so leaving them set would send later tests to a
  // server that no longer exists.
  void TearDown() override {
    unsetenv("QUELTA_CNPJ_URL");
    unsetenv("QUELTA_PORTAL_URL");
    apoio::PastaDados::TearDown();
  }
  // A empresa com CNPJ e a chave das mensagens, como as configurações gravariam.
  void configurar(const std::string& cnpj, const std::string& chave) {
    // Changes the first row of each table when there is one and creates it otherwise. It can then
    // be called twice in one test, first without the key and then with it, without leaving
    // duplicates.
    database::Sessao s = database::nova_sessao();
    auto e = s.consulta("empresas").limite(1).primeiro();
    database::Registro r = e ? *e : s.novo("empresas");
    r.definir("razao_social", "Loja Teste");
    r.definir("cnpj", Valor(cnpj));
    auto c = s.consulta("configuracoes_sincronizacao").limite(1).primeiro();
    database::Registro k = c ? *c : s.novo("configuracoes_sincronizacao");
    k.definir("chave_mensagens", Valor(chave));
    s.commit();
  }
  // The text "(sem falha)" marks a query that went through and is none of the expected sentences,
  // so a missing failure is noticed. The time limit can be shortened for the slow answer.
  std::string falha_cnpj(const std::string& cnpj, long segundos = cnpj::TIMEOUT_SEGUNDOS) {
    try {
      cnpj::consultar(cnpj, segundos);
    } catch (const cnpj::CnpjConsultaError& e) {
      return e.what();
    }
    return "(sem falha)";
  }
  std::string falha_portal() {
    try {
      database::Sessao s = database::nova_sessao();
      mensagens::buscar_e_gravar(s);
    } catch (const mensagens::MensagemPortalError& e) {
      return e.what();
    }
    return "(sem falha)";
  }
  // Uses a new session so that it counts only what was committed.
  int64_t guardadas() {
    database::Sessao s = database::nova_sessao();
    return s.consulta("mensagens_recebidas").contar();
  }
  // Built together with the fixture, before SetUp runs, so its address is already known when the
  // variables are set.
  apoio::ServidorRespostas srv;
};

TEST_F(ServicosDeFora, CnpjMapeiaARespostaEmTextoLimpoECortado) {
  Json d = cnpj::consultar("11.222.333/0001-81");
  EXPECT_EQ(d["razao_social"], "PADARIA BOA MASSA LTDA");  // tabulação e BEL fora
  EXPECT_EQ(d["nome_fantasia"], "");                          // null vira vazio
  EXPECT_EQ(d["logradouro"], "RUA DAS FLORES");
  EXPECT_EQ(d["numero"], "120");                              // número vira texto
  EXPECT_EQ(d["codigo_ibge_municipio"], "3550308");
  EXPECT_EQ(d["cidade"], "SAO PAULO");
  EXPECT_EQ(d["telefone"], "1133334444");
  EXPECT_EQ(d["complemento"], std::string(80, 'X'));          // cortado ao tamanho da coluna
  ASSERT_FALSE(srv.pedidos().empty());
  // Each recorded request is the path, a space and the User-Agent. The number went in with
  // punctuation and must leave with digits only.
  EXPECT_EQ(srv.pedidos().back(),
            "/api/cnpj/v1/11222333000181 Mozilla/5.0 (Windows NT 10.0; Win64; x64) QueltaVevazo/1.0");

  Json sem_tipo = cnpj::consultar("11222333000262");
  // Without a street type the name stands alone, with no leading space, and the missing city code
  // becomes empty text.
  EXPECT_EQ(sem_tipo["logradouro"], "DAS FLORES");
  EXPECT_EQ(sem_tipo["codigo_ibge_municipio"], "");
}

TEST_F(ServicosDeFora, CnpjFalhasViramFrasesParaOOperador) {
  struct Caso {
    std::string cnpj;
    std::string frase;
  };
  // The first number has 13 digits and is refused for its length. Different failures may share a
  // sentence, because the operator needs to know what to do next and not which status came back.
  const Caso casos[] = {
      {"1122233300018", "CNPJ inválido: são 14 dígitos."},
      {"00000000000404", "CNPJ não encontrado na Receita Federal."},
      {"00000000000400", "CNPJ não encontrado na Receita Federal."},
      {"00000000000429", "Não foi possível consultar o CNPJ agora — tente novamente."},
      {"00000000000500", "Não foi possível consultar o CNPJ agora — tente novamente."},
      {"99999999000100", "A Receita Federal devolveu uma resposta inesperada."},
      {"99999999000200", "A Receita Federal devolveu uma resposta inesperada."},
      {"99999999000300", "A Receita Federal devolveu uma resposta grande demais."},
  };
  for (const Caso& c : casos) EXPECT_EQ(falha_cnpj(c.cnpj), c.frase) << c.cnpj;
  // A limit of 1 second keeps the test short. An answer that takes longer counts as a connection
  // problem.
  EXPECT_EQ(falha_cnpj("99999999000400", 1), "Não foi possível consultar o CNPJ agora — verifique a conexão.");
  // Nothing is expected to listen on port 1 of the local machine, so the connection is refused and
  // gets the same sentence as the timeout.
  setenv("QUELTA_CNPJ_URL", "http://127.0.0.1:1", 1);
  EXPECT_EQ(falha_cnpj("11222333000181"), "Não foi possível consultar o CNPJ agora — verifique a conexão.");
}

TEST_F(ServicosDeFora, AvisoRepetidoEGravadoUmaVezEOCursorSegueOUltimo) {
  // The CNPJ is checked before the key: with neither saved, the message speaks of the CNPJ, and
  // the key is mentioned only once the CNPJ is there.
  EXPECT_NE(falha_portal().find("CNPJ da empresa"), std::string::npos);
  configurar("11222333000181", "");
  EXPECT_NE(falha_portal().find("chave das mensagens"), std::string::npos);
  EXPECT_TRUE(srv.pedidos().empty());  // sem CNPJ ou chave, o Portal nem é chamado
  // The space and the & are deliberate: unencoded, the & would cut the key short and start another
  // parameter. The request must carry chave+secreta%261.
  configurar("11222333000181", "chave secreta&1");

  // Of the six entries only two are saved, 7 and 8. The second 7 repeats an id inside the same
  // answer, 9 has no title, "10" is text where a number is required, and 11 has no date.
  srv.responder_mensagens(200, R"({"mensagens": [
    {"id": 7, "titulo": "Nova versão", "corpo": "Linha 1\nLinha 2", "tipo": "Atualização",
     "criado_em": "2026-08-01T10:00:00Z"},
    {"id": 7, "titulo": "Nova versão", "corpo": "repetido", "criado_em": "2026-08-01T10:00:00Z"},
    {"id": 8, "titulo": "<b>Parada</b>", "corpo": "manutenção", "criado_em": "2026-08-02T09:30:00Z"},
    {"id": 9, "corpo": "sem título", "criado_em": "2026-08-03T00:00:00Z"},
    {"id": "10", "titulo": "id texto", "corpo": "x", "criado_em": "2026-08-03T00:00:00Z"},
    {"id": 11, "titulo": "sem data", "corpo": "x"}
  ]})");
  {
    database::Sessao s = database::nova_sessao();
    auto novas = mensagens::buscar_e_gravar(s);
    ASSERT_EQ(novas.size(), 2u);
    // The first entry with id 7 wins, so the body is not "repetido".
    EXPECT_EQ(novas[0].texto("corpo"), "Linha 1\nLinha 2");
    EXPECT_EQ(novas[1].texto("tipo"), "Informativo");
  }
  EXPECT_EQ(srv.pedidos().back(), "/api/mensagens?cnpj=11222333000181&chave=chave+secreta%261 QueltaVevazo/1.0");
  {
    // A mesma lista de novo: nada gravado, e o pedido leva o último criado_em_portal visto.
    database::Sessao s = database::nova_sessao();
    EXPECT_TRUE(mensagens::buscar_e_gravar(s).empty());
  }
  EXPECT_EQ(guardadas(), 2);
  // The cursor is the date of message 8, with Z rewritten as +00:00 and then encoded. Entry 9 is
  // dated a day later but was not saved, so it does not move the cursor. The space at the end of
  // the search text ensures that nothing follows the date.
  EXPECT_NE(srv.pedidos().back().find("&desde=2026-08-02T09%3A30%3A00%2B00%3A00 "), std::string::npos)
      << srv.pedidos().back();

  database::Sessao s = database::nova_sessao();
  Json nao_lidas = mensagens::listar_nao_lidas(s);
  ASSERT_EQ(nao_lidas.size(), 2u);
  EXPECT_EQ(nao_lidas[0]["titulo"], "<b>Parada</b>");  // a mais nova primeiro, texto como veio
  EXPECT_EQ(nao_lidas[0]["criado_em"], "2026-08-02T09:30:00+00:00");
  mensagens::marcar_lida(s, nao_lidas[0]["id"].get<int64_t>());
  EXPECT_EQ(mensagens::listar_nao_lidas(s).size(), 1u);
  try {
    // An unknown id must raise an error. If the call returns normally, the next line records the
    // failure.
    mensagens::marcar_lida(s, 9999);
    ADD_FAILURE() << "marcou uma mensagem que não existe";
  } catch (const mensagens::MensagemPortalError& e) {
    EXPECT_STREQ(e.what(), "Mensagem não encontrada.");
  }
}

TEST_F(ServicosDeFora, PortalRecusasEFalhasNaoGravamNada) {
  configurar("11222333000181", "k");
  struct Caso {
    int status;
    std::string corpo, frase;
  };
  // A refusal with a JSON erro passes on the Portal's own sentence; an empty or plain text body
  // falls back to the HTTP code. The last body is well-formed JSON with a title of 3145728
  // characters, so it is refused for its size and not for its form.
  const Caso casos[] = {
      {403, R"({"erro": "Chave de acesso revogada."})", "Chave de acesso revogada."},
      {403, "", "O Portal recusou a busca (HTTP 403)."},
      {429, "muitos pedidos", "O Portal recusou a busca (HTTP 429)."},
      {500, "", "O Portal recusou a busca (HTTP 500)."},
      {200, "{quebrado", "O Portal devolveu uma resposta inesperada."},
      {200, "[]", "O Portal devolveu uma resposta inesperada."},
      {200, R"({"mensagens": {"id": 1}})", "O Portal devolveu uma resposta inesperada."},
      {200, R"({"mensagens": [{"id": 1, "titulo": ")" + std::string(3 * 1024 * 1024, 'a') + R"("}]})",
       "O Portal devolveu uma resposta grande demais."},
  };
  for (const Caso& c : casos) {
    srv.responder_mensagens(c.status, c.corpo);
    // Only the first 40 characters of the body go into the message, or a failure in the last case
    // would print megabytes.
    EXPECT_EQ(falha_portal(), c.frase) << c.status << " " << c.corpo.substr(0, 40);
  }
  // Checked once after all the cases, so a row written by any one of them would show here.
  EXPECT_EQ(guardadas(), 0);
  srv.responder_mensagens(200, "{}");  // sem a lista: nada novo
  EXPECT_EQ(falha_portal(), "(sem falha)");
  setenv("QUELTA_PORTAL_URL", "http://127.0.0.1:1", 1);
  EXPECT_EQ(falha_portal(), "Não foi possível falar com o Portal agora — verifique a conexão.");
}

}  // namespace
