// Leitor do retorno CNAB: casos pequenos que mostram cada regra e a volta completa, com o retorno
// montado pelo juiz a partir da nossa remessa nas posições dos layouts YAML de cada banco.
#include <gtest/gtest.h>

#include "core/services/cobranca/cnab_retorno.hpp"
#include "tests/core/services/cobranca/cnab_apoio.hpp"

namespace quelta::cobranca {
namespace {

const Instante AGORA = Instante::de_data(Data(2026, 3, 20), true);

// Linha de n brancos com trechos postos nas posições dadas (a partir de 1).
std::string linha(size_t n, std::initializer_list<std::pair<size_t, std::string_view>> trechos) {
  std::string l(n, ' ');
  for (const auto& [p, t] : trechos) l.replace(p - 1, t.size(), t);
  return l;
}

std::string detalhe400(std::string_view nn, std::string_view codigo, std::string_view pago,
                       std::string_view banco = "") {
  return linha(400, {{1, "1"}, {banco == "237" ? 71u : 63u, nn}, {109, codigo}, {111, "150326"},
                     {117, "DOC1"}, {153, "0000000010000"}, {254, pago}, {267, "0000000000500"},
                     {319, "0000AB"}, {378, "77"}});
}
std::string header400(std::string_view banco, std::string_view marcador = "2RETORNO") {
  return linha(400, {{1, "0"}, {2, marcador}, {77, banco}});
}

TEST(RetornoCnab, RecusaArquivosQueNaoSaoRetorno) {
  struct Caso {
    std::string conteudo;
    std::string erro;
  };
  for (const Caso& c : std::vector<Caso>{
           {"", "O arquivo está vazio."},
           {" \r\n\r\n  \n", "O arquivo está vazio."},
           {std::string(239, '1') + "\r\n",
            "Linhas de 239 caracteres não correspondem a CNAB 240 nem 400. Confira se o arquivo é "
            "mesmo o retorno do banco."},
           {header400("341") + "\r\n" + linha(400, {{1, "9"}}) + "\r\n",
            "Arquivo lido como CNAB400, mas nenhum registro de título foi encontrado."},
       }) {
    try {
      ler_retorno(c.conteudo, AGORA);
      ADD_FAILURE() << c.erro;
    } catch (const RetornoInvalidoError& e) {
      EXPECT_EQ(e.what(), c.erro);
    }
  }
}

TEST(RetornoCnab, Cnab400CadaBancoNasSuasPosicoesENaSuaTabela) {
  // Mesmo código 15 e mesmos bytes: no Bradesco é liquidação em cartório, no Itaú é baixa
  // rejeitada, que não pode virar pagamento.
  const std::string corpo = detalhe400("00012345", "15", "0000000010500") + "\r\n" +
                            linha(400, {{1, "5"}}) + "\r\n" +
                            detalhe400("0000000", "06", "0000000010000") + "\n" +
                            linha(400, {{1, "9"}});
  const Retorno itau = ler_retorno(header400("341") + "\r\n" + corpo, AGORA);
  EXPECT_EQ(itau.layout, "CNAB400");
  EXPECT_EQ(itau.banco_codigo, "341");
  EXPECT_TRUE(itau.eh_retorno);
  ASSERT_EQ(itau.ocorrencias.size(), 2u);
  EXPECT_EQ(itau.linhas_ignoradas, 1);  // a linha que começa com 5
  ASSERT_EQ(itau.problemas.size(), 1u);
  EXPECT_EQ(itau.problemas[0].linha, 3);
  const Ocorrencia& o = itau.ocorrencias[0];
  EXPECT_EQ(o.nosso_numero, "12345");
  EXPECT_EQ(o.numero_documento, "DOC1");
  EXPECT_EQ(o.categoria, "instrucao_rejeitada");
  EXPECT_FALSE(o.liquidacao);
  EXPECT_EQ(o.motivos, (std::vector<std::string>{"77"}));  // Itaú: 378-385
  EXPECT_EQ(o.valor_pago.texto(), "105.00");
  EXPECT_EQ(o.juros_multa.texto(), "5.00");
  EXPECT_EQ(o.data.iso().substr(0, 10), "2026-03-15");
  EXPECT_EQ(itau.ocorrencias[1].nosso_numero, "");  // zeros: casa pelo documento no serviço
  EXPECT_EQ(itau.liquidacoes, 1);
  EXPECT_EQ(itau.total_liquidado.texto(), "100.00");

  const Retorno brad = ler_retorno(
      header400("237") + "\r\n" + detalhe400("00012345678", "15", "0000000010500", "237") + "\r\n",
      AGORA);
  ASSERT_EQ(brad.ocorrencias.size(), 1u);
  EXPECT_EQ(brad.ocorrencias[0].nosso_numero, "12345678");  // 71-81, não 63-70
  EXPECT_TRUE(brad.ocorrencias[0].liquidacao);
  EXPECT_EQ(brad.ocorrencias[0].motivos, (std::vector<std::string>{"AB"}));  // 319-328

  // A nossa própria remessa (header "1REMESSA") é lida, mas não se declara retorno.
  EXPECT_FALSE(ler_retorno(header400("341", "1REMESSA") + "\r\n" + corpo, AGORA).eh_retorno);
}

TEST(RetornoCnab, LinhasEstranhasSaoContadasENuncaSomem) {
  const std::string h240 = linha(240, {{1, "341"}, {8, "0"}, {143, "2"}});
  const std::string t = linha(240, {{8, "3"}, {14, "T"}, {16, "06"}, {38, "000000012345"},
                                    {82, "000000000010000"}});
  const std::string u = linha(240, {{8, "3"}, {14, "U"}, {18, "000000000000500"},
                                    {78, "000000000010500"}, {138, "15032026"}});
  std::string nel = t;
  nel[100] = '\x85';  // NEL do Latin-1 não é quebra de linha
  const std::string conteudo = h240 + "\r\n" + u + "\r\n" +      // U sem T
                               t + "\r\n" + u + "\r\n" +         // par bom
                               nel + "\r\n" + u + "\r\n" +       // par com 0x85 no meio
                               t + "\r\n" + t + "\r\n" + u + "\r\n" +  // T substituído
                               linha(240, {{8, "3"}, {14, "T"}, {16, "06"}, {82, "00000000001,00"}}) +
                               "\r\n" + u + "\r\n" +              // número malformado
                               std::string(200, '3') + "\r\n" +   // linha curta
                               t + "\r\n";                        // T sem U no fim
  const Retorno r = ler_retorno(conteudo, AGORA);
  EXPECT_EQ(r.layout, "CNAB240");
  EXPECT_TRUE(r.eh_retorno);
  ASSERT_EQ(r.ocorrencias.size(), 3u);
  for (const Ocorrencia& o : r.ocorrencias) {
    EXPECT_EQ(o.nosso_numero, "12345");
    EXPECT_EQ(o.valor_pago.texto(), "105.00");
    EXPECT_EQ(o.juros_multa.texto(), "5.00");
    EXPECT_TRUE(o.data_do_arquivo);
  }
  std::vector<int> linhas;
  for (const ProblemaLinha& p : r.problemas) linhas.push_back(p.linha);
  // U sem T (2), T substituído (7), malformado (10; o U seguinte fica sem T: 11), curta (12),
  // T sem U no fim (13).
  EXPECT_EQ(linhas, (std::vector<int>{2, 7, 10, 11, 12, 13}));
  EXPECT_EQ(r.linhas_ignoradas, 6);
  EXPECT_EQ(r.liquidacoes, 3);
  EXPECT_EQ(categoria("22", "CNAB240"), "outro");  // pagamento cancelado não liquida
  EXPECT_EQ(categoria("15", "CNAB400"), "liquidacao");
  EXPECT_EQ(categoria("15", "CNAB400", "341"), "instrucao_rejeitada");
  EXPECT_EQ(categoria("99", "CNAB400"), "outro");
}

// A volta: a nossa remessa vira, pelo juiz, o retorno de cada banco, e o leitor acha cada título
// com o código, os valores, a data e os motivos que o juiz escreveu.
TEST(RetornoCnab, VoltaDaRemessaPeloJuizEmCadaBanco) {
  struct Caso {
    std::string layout, banco;
  };
  const std::string cenario = R"([
    {"codigo": "02"},
    {"codigo": "03", "motivos": ["14", "35"]},
    {"codigo": "06", "pago": 1012.34, "juros": 12.34, "tarifa": 2.5, "data": "DATA"}
  ])";
  for (const Caso& c : {Caso{"240", "341"}, Caso{"240", "001"}, Caso{"240", "237"},
                        Caso{"240", "104"}, Caso{"240", "756"}, Caso{"400", "341"},
                        Caso{"400", "237"}}) {
    const std::string rotulo = c.layout + " " + c.banco;
    const bool caixa = c.banco == "104";
    std::vector<TituloRemessa> ts;
    for (int i = 0; i < 3; ++i) {
      std::string nn = std::to_string(12345670 + i);
      if (caixa) nn = "140000000" + nn;
      ts.push_back(teste::titulo(nn, "NF-" + std::to_string(i)));
    }
    const std::string rem = gerar("Cnab" + c.layout, teste::cedente(c.banco), ts, teste::MOMENTO);
    apoio::PastaTemporaria tmp("quelta_ret_");
    teste::gravar(tmp.caminho() / "r.rem", rem);
    std::string cen = cenario;
    cen.replace(cen.find("DATA"), 4, c.layout == "400" ? "160326" : "16032026");
    teste::gravar(tmp.caminho() / "c.json", cen);
    const std::string ret =
        teste::juiz("retorno " + c.layout + " " + c.banco + " '" + (tmp.caminho() / "r.rem").string() +
                    "' '" + (tmp.caminho() / "c.json").string() + "'");
    const Retorno r = ler_retorno(ret, AGORA);
    EXPECT_TRUE(r.eh_retorno) << rotulo;
    EXPECT_EQ(r.banco_codigo, c.banco) << rotulo;
    EXPECT_EQ(r.linhas_ignoradas, 0) << rotulo << ": " << (r.problemas.empty() ? "" : r.problemas[0].motivo);
    ASSERT_EQ(r.ocorrencias.size(), 3u) << rotulo;
    for (int i = 0; i < 3; ++i) {
      const Ocorrencia& o = r.ocorrencias[size_t(i)];
      std::string nn = ts[size_t(i)].nosso_numero;
      nn.erase(0, nn.find_first_not_of('0'));
      EXPECT_EQ(o.nosso_numero, nn) << rotulo;
      EXPECT_EQ(o.numero_documento, ts[size_t(i)].numero_documento) << rotulo;
      EXPECT_EQ(o.valor_titulo.texto(), "1000.00") << rotulo;
    }
    EXPECT_EQ(r.ocorrencias[0].categoria, "confirmacao") << rotulo;
    EXPECT_EQ(r.ocorrencias[1].categoria, "rejeicao") << rotulo;
    EXPECT_EQ(r.ocorrencias[1].motivos, (std::vector<std::string>{"14", "35"})) << rotulo;
    const Ocorrencia& pago = r.ocorrencias[2];
    EXPECT_TRUE(pago.liquidacao) << rotulo;
    EXPECT_EQ(pago.valor_pago.texto(), "1012.34") << rotulo;
    EXPECT_EQ(pago.juros_multa.texto(), "12.34") << rotulo;
    EXPECT_EQ(pago.tarifa.texto(), "2.50") << rotulo;
    EXPECT_EQ(pago.data.iso().substr(0, 10), "2026-03-16") << rotulo;
    EXPECT_EQ(r.total_liquidado.texto(), "1012.34") << rotulo;
  }
}

}  // namespace
}  // namespace quelta::cobranca
