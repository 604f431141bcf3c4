// As respostas das bibliotecas reduzidas ao resultado: a busca de chave sem caixa e em
// profundidade, o código da nota na frente do código do lote, as palavras de situação da NFS-e e
// o XML de retorno lido do disco só quando é desta chamada e desta nota.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <thread>

#include "core/comum/data_hora.hpp"
#include "core/services/fiscal/nfe_retorno.hpp"
#include "core/services/fiscal/nfse_documento.hpp"
#include "core/services/fiscal/resposta_fiscal.hpp"
#include "tests/apoio/pasta_dados.hpp"

namespace {

namespace fs = std::filesystem;
using namespace quelta;
using nlohmann::json;

TEST(RespostaFiscal, BuscaSemCaixaEmProfundidadeNaOrdemDaResposta) {
  struct Caso {
    const char* resposta;
    std::string esperado;
  };
  const Caso casos[] = {
      {R"({"Envio":{"tpAmb":2,"Retorno":{"CSTAT":"217"}}})", "217"},
      // A primeira entrada que casa, com qualquer dos nomes, encerra o mapa; a de dentro de uma
      // entrada anterior vem antes de uma irmã posterior.
      {R"({"a":{"codigo":5},"cStat":100})", "5"},
      {R"({"cStat":null,"b":[{"x":1},{"codigo":"7"}]})", "7"},
      {R"({"cStat":{"valor":1}})", R"({"valor":1})"},
      {R"([{"cstat":true}])", "true"},
      {R"({"nada":1})", ""},
      {"Erro de comunicação", ""},
      {"", ""},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta);
    EXPECT_EQ(fiscal::texto_de(fiscal::ler_resposta(c.resposta), {"cStat", "codigo"}), c.esperado);
  }
  EXPECT_EQ(fiscal::ler_resposta("  sem json  ")["texto"], "sem json");
  // Resposta fora de UTF-8 (Latin-1 da biblioteca): o byte vira U+FFFD e o resultado ainda se
  // escreve em JSON para a página.
  json r = fiscal::nfe::interpretar_retorno(fiscal::ler_resposta("{\"xMotivo\":\"Servi\xe7o parado\"}"));
  EXPECT_EQ(r["motivo"], "Servi\xEF\xBF\xBDo parado");
  EXPECT_NO_THROW(r.dump());
}

TEST(RetornoNfe, SituacaoPeloCodigoENotaAntesDoLote) {
  const std::pair<const char*, const char*> casos[] = {
      {R"({"Envio":{"cStat":100,"xMotivo":"Autorizado"}})", "Autorizada"},
      {R"({"Status":{"cStat":"107"}})", "Servico"},
      {R"({"x":{"cStat":135}})", "Cancelada"},
      {R"({"x":{"cStat":302}})", "Denegada"},
      {R"({"x":{"cStat":204}})", "Rejeitada"},
      {R"({"x":{"cStat":"10a"}})", "Desconhecido"},
      {"texto solto", "Desconhecido"},
  };
  for (auto [resposta, situacao] : casos) EXPECT_EQ(fiscal::nfe::interpretar_retorno(fiscal::ler_resposta(resposta))["situacao"], situacao) << resposta;

  // O lote processado (104) vem na frente; o que decide é o protocolo da nota, dentro dele.
  json r = fiscal::nfe::interpretar_retorno(fiscal::ler_resposta(
      R"({"Envio":{"cStat":104,"xMotivo":"Lote processado","nRec":"351000000000001","dhRecbto":"2026-12-20T10:00:00-03:00",)"
      R"("NFe3526":{"chNFe":"35261211222333000181550010000001231000000010","cStat":"110","xMotivo":"Uso Denegado","nProt":"135260000000001"}}})"));
  EXPECT_EQ(r["codigo"], 110);
  EXPECT_EQ(r["situacao"], "Denegada");
  EXPECT_EQ(r["motivo"], "Uso Denegado");
  EXPECT_EQ(r["protocolo"], "135260000000001");
  EXPECT_EQ(r["recibo"], "351000000000001");
  EXPECT_EQ(r["data_autorizacao"], "2026-12-20T10:00:00-03:00");
  EXPECT_FALSE(fiscal::nfe::interpretar_retorno(fiscal::ler_resposta("oi")).contains("codigo"));
}

TEST(RetornoNfse, SucessoDecideAntesDaSituacao) {
  struct Caso {
    const char* resposta;
    const char* situacao;
    bool recusado;
  };
  const Caso casos[] = {
      {R"({"Envio":{"Sucesso":false,"Situacao":"autorizada"}})", "Rejeitada", true},
      {R"({"Envio":{"Sucesso":true,"Situacao":""}})", "Autorizada", false},
      {R"({"Envio":{"Sucesso":true,"Situacao":"Em processamento"}})", "Rejeitada", false},
      {R"({"Envio":{"Situacao":" Concluida "}})", "Autorizada", false},
      {R"({"Envio":{"DescSituacao":"CANCELADO"}})", "Cancelada", false},
      {R"({"Envio":{"Status":"negada"}})", "Rejeitada", true},
      {R"({"Envio":{}})", "Desconhecido", false},
  };
  for (const Caso& c : casos) {
    SCOPED_TRACE(c.resposta);
    json r = fiscal::nfse::interpretar_retorno(fiscal::ler_resposta(c.resposta));
    EXPECT_EQ(r["situacao"], c.situacao);
    EXPECT_EQ(fiscal::nfse::recusado(r), c.recusado);
  }
  json e = fiscal::nfse::interpretar_retorno(fiscal::ler_resposta(
      R"({"Envio":{"Sucesso":false,"Erro1":{"Codigo":"E160","Descricao":"CNPJ inválido"}}})"));
  EXPECT_EQ(e["motivo"], "E160 — CNPJ inválido");
  EXPECT_EQ(fiscal::nfse::interpretar_retorno(fiscal::ler_resposta(R"({"Mensagem":"Fora do ar"})"))["motivo"], "Fora do ar");
  json a = fiscal::nfse::interpretar_retorno(fiscal::ler_resposta(
      R"({"Envio":{"Sucesso":true,"NumeroNota":"987","CodigoVerificacao":"AB12","Protocolo":"P1","NumeroLote":"3"}})"));
  EXPECT_EQ(a["numero"], "987");
  EXPECT_EQ(a["codigo_verificacao"], "AB12");
  EXPECT_EQ(a["numero_lote"], "3");
}

class XmlDoDisco : public apoio::PastaDados {
 protected:
  XmlDoDisco() : apoio::PastaDados("quelta_xml_") {}
  void escrever(const fs::path& p, const std::string& x) {
    fs::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << x;
  }
  std::string retorno(const std::string& cstat, const std::string& chave) {
    return "<retEnviNFe><cStat>" + cstat + "</cStat><xMotivo>Autorizado \xff uso</xMotivo>" +
           (chave.empty() ? "" : "<chNFe>" + chave + "</chNFe>") + "<nProt>135</nProt></retEnviNFe>";
  }
};

TEST_F(XmlDoDisco, SoORetornoDestaChamadaEDestaNota) {
  const std::string minha = "35261211222333000181550010000001231000000010";
  const std::string outra = "35261211222333000181550010000001241000000026";
  fs::path xml = raiz / "xml";
  escrever(xml / "velho-pro-rec.xml", retorno("100", minha));
  fs::last_write_time(xml / "velho-pro-rec.xml", fs::file_time_type::clock::now() - std::chrono::hours(1));
  Instante desde = agora_utc().mais_segundos(-1);
  escrever(xml / "1-ped-rec.xml", retorno("100", minha));
  escrever(xml / "2026" / "1-pro-rec.xml", retorno("100", minha));
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  // Mais novo, mas de outra nota: não é a resposta desta.
  escrever(xml / "2-pro-rec.xml", retorno("204", outra));

  json sem_codigo = fiscal::nfe::interpretar_retorno(fiscal::ler_resposta("Tempo esgotado"));
  json r = fiscal::nfe::completar_pelo_disco(sem_codigo, xml, desde, minha);
  EXPECT_EQ(r["codigo"], 100);
  EXPECT_EQ(r["chave"], minha);
  EXPECT_EQ(r["motivo"], "Autorizado \xEF\xBF\xBD uso");
  EXPECT_EQ(r["lido_do_xml"], (xml / "2026" / "1-pro-rec.xml").string());
  EXPECT_EQ(fiscal::nfe::completar_pelo_disco(sem_codigo, xml, desde, outra)["codigo"], 204);
  // Sem chave a esperar nada vale; o status do serviço só aceita o que não é de nota nenhuma.
  EXPECT_FALSE(fiscal::nfe::completar_pelo_disco(sem_codigo, xml, desde, std::string()).contains("lido_do_xml"));
  EXPECT_FALSE(fiscal::nfe::resposta_do_disco(xml, desde).has_value());
  escrever(xml / "status-sta.xml", retorno("107", ""));
  EXPECT_EQ(fiscal::nfe::completar_pelo_disco(sem_codigo, xml, desde)["situacao"], "Servico");
  // Resultado que já tem código fica como veio.
  json com_codigo = fiscal::nfe::interpretar_retorno(fiscal::ler_resposta(R"({"cStat":217})"));
  EXPECT_EQ(fiscal::nfe::completar_pelo_disco(com_codigo, xml, desde, minha)["codigo"], 217);
  EXPECT_FALSE(fiscal::nfe::resposta_do_disco(raiz / "nao_existe", desde, minha).has_value());
}

}  // namespace
