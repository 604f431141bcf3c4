// Remessa e retorno sobre o banco de dados: o que está pendente, o arquivo de teste idêntico ao
// real e desfeito, a geração que marca boletos, instruções e contador; e a volta completa, com a
// remessa convertida pelo juiz num retorno do banco (registro, recusa com motivos, pagamentos
// cheio, com juros, com desconto e parcial, baixa, protesto, linha solta, linha repetida),
// aplicada duas vezes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "core/services/cobranca/cnab_service.hpp"
#include "tests/apoio/estacoes.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/cobranca/cnab_apoio.hpp"
#include "tests/core/services/cobranca/cobranca_apoio.hpp"

using namespace quelta;
using namespace cobranca_apoio;

namespace {

const cobranca::MomentoLocal MOMENTO{Data(2026, 3, 15), 9, 8, 7};

class CnabServico : public Cobranca {
 protected:
  // Boletos emitidos de parcelas (um título por valor), na conta dada.
  std::vector<int64_t> emitidos(int64_t conta_id, const std::vector<const char*>& valores) {
    std::vector<int64_t> ids;
    for (const char* v : valores) {
      auto s = empresa();
      const int64_t parcela = titulo(v).front();
      ids.push_back(bs::gerar_de_parcela(s, parcela, conta_id)["id"].get<int64_t>());
    }
    return ids;
  }
  std::string status(int64_t boleto) { return ler("boletos", boleto).texto("status"); }
  // O retorno do banco para a remessa, montado pelo juiz com o cenário dado.
  std::string retorno(const std::string& layout, const std::string& banco, const std::string& remessa,
                      const std::string& cenario) {
    apoio::PastaTemporaria tmp("quelta_ret_");
    cobranca::teste::gravar(tmp.caminho() / "r.rem", remessa);
    cobranca::teste::gravar(tmp.caminho() / "c.json", cenario);
    return cobranca::teste::juiz("retorno " + layout + " " + banco + " '" + (tmp.caminho() / "r.rem").string() +
                                 "' '" + (tmp.caminho() / "c.json").string() + "'");
  }
  std::string gerar(int64_t conta_id) {
    auto s = empresa();
    Json g = bs::gerar_remessa(s, conta_id, MOMENTO);
    s.commit();
    return g["conteudo"].get<std::string>();
  }
  std::string parcela_de(int64_t boleto) {
    const std::string id = std::to_string(ler("boletos", boleto).inteiro("parcela_id"));
    return sql("SELECT p.status || ' ' || coalesce((SELECT group_concat(valor_principal || '+' || juros || '-' || "
               "desconto || ' ' || forma_pagamento, '; ') FROM liquidacoes_parcela WHERE parcela_id = p.id), '') "
               "FROM parcelas_financeiras p WHERE p.id = " + id);
  }
};

// Multa e juros que nas duas casas do arquivo dão zero saem como "sem multa" e "isento": nem o
// registro R com multa 0,00, nem o código de juros com taxa 0,00.
TEST_F(CnabServico, EncargoQueArredondaAZeroNaoVaiNoArquivo) {
  const int64_t conta_id = conta("Itau", {{"multa_percentual", Decimal::de_texto("0.004")},
                                          {"juros_mora_mensal", Decimal::de_texto("0.005")}});
  emitidos(conta_id, {"100.00"});
  const std::string arquivo = gerar(conta_id);
  std::vector<std::string> linhas;
  for (size_t i = 0; i < arquivo.size();) {
    const size_t f = arquivo.find("\r\n", i);
    linhas.push_back(arquivo.substr(i, f - i));
    i = f == std::string::npos ? arquivo.size() : f + 2;
  }
  ASSERT_EQ(linhas.size(), 6u) << arquivo;  // cabeçalhos, P, Q e trailers: nenhum R
  EXPECT_EQ(linhas[2].substr(13, 1), "P");
  EXPECT_EQ(linhas[3].substr(13, 1), "Q");
  EXPECT_EQ(linhas[2].substr(117, 1), "3") << linhas[2];  // juros: isento
}

TEST_F(CnabServico, TesteIgualAoRealDesfeitoEGeracaoMarcaTudo) {
  const int64_t conta_id = conta("Itau", {{"multa_percentual", Decimal::de_texto("2")}});
  const auto ids = emitidos(conta_id, {"100.00", "250.50"});
  // Um boleto já registrado com uma baixa pendente vira a terceira linha.
  const int64_t registrado = emitidos(conta_id, {"80.00"}).front();
  {
    auto s = empresa();
    auto r = s.novo("remessas_boleto");
    r.definir("conta_cobranca_id", conta_id);
    s.flush();
    auto b = *s.obter("boletos", registrado);
    b.definir("remessa_boleto_id", r.id());
    b.definir("status", t("Registrado"));
    s.commit();
    bs::registrar_instrucao(s, registrado, "Baixa", "pago no caixa");
  }
  auto s = empresa();
  const Json p = bs::previa_remessa(s, conta_id);
  EXPECT_EQ(p["quantidade"], 3);
  EXPECT_EQ(p["registros"], 2);
  EXPECT_EQ(p["instrucoes"], 1);
  EXPECT_DOUBLE_EQ(p["valor_total"].get<double>(), 350.50);
  EXPECT_EQ(p["boletos"][2]["rotulo"], "Baixa");
  EXPECT_EQ(p["layout_suportado"], true);
  EXPECT_EQ(bs::pendentes_de_remessa(s, conta_id).size(), 2u);
  EXPECT_EQ(bs::instrucoes_pendentes(s, conta_id).size(), 1u);

  const Json teste = bs::simular_remessa(s, conta_id, MOMENTO);
  EXPECT_EQ(teste["conferencia_ok"], true) << teste["problemas"].dump();
  EXPECT_EQ(teste["nome_arquivo"], "CB150301.REM");
  EXPECT_EQ(ler("contas_cobranca", conta_id).inteiro("numero_remessa_atual"), 0);
  EXPECT_EQ(status(ids[0]), "Emitido");
  EXPECT_EQ(sql("SELECT count(*) FROM remessas_boleto WHERE nome_arquivo <> ''"), "0");

  const std::string real = gerar(conta_id);
  EXPECT_EQ(real, teste["conteudo"].get<std::string>());  // byte a byte
  EXPECT_EQ(ler("contas_cobranca", conta_id).inteiro("numero_remessa_atual"), 1);
  EXPECT_EQ(status(ids[0]), "Remessa");
  EXPECT_EQ(status(ids[1]), "Remessa");
  EXPECT_EQ(sql("SELECT status FROM instrucoes_boleto WHERE boleto_id = " + std::to_string(registrado)), "Enviada");
  EXPECT_EQ(sql("SELECT numero_sequencial || ' ' || nome_arquivo || ' ' || quantidade_boletos || ' ' || valor_total "
                "FROM remessas_boleto WHERE nome_arquivo <> ''"),
            "1 CB150301.REM 3 350.5");
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_remessa(s, conta_id, MOMENTO)),
            "Nenhum boleto emitido e nenhuma instrução pendente nesta conta.");
  s.rollback();
  EXPECT_EQ(MENSAGEM_DE(bs::simular_remessa(s, conta_id, MOMENTO)),
            "Nada pendente nesta conta para montar um arquivo de teste.");
  EXPECT_EQ(MENSAGEM_DE(bs::previa_remessa(s, 999)), "Conta de cobrança não encontrada.");
}

TEST_F(CnabServico, LayoutDoBancoEMultaSemCampo) {
  const int64_t caixa = conta("Caixa", {{"layout", t("Cnab400")}});
  emitidos(caixa, {"10.00"});
  const int64_t itau = conta("Itau", {{"layout", t("Cnab400")}, {"multa_percentual", Decimal::de_texto("2")}});
  emitidos(itau, {"10.00"});
  auto s = empresa();
  EXPECT_EQ(MENSAGEM_DE(bs::gerar_remessa(s, caixa, MOMENTO)),
            "O layout Cnab400 não está implementado para o Caixa Econômica Federal. Use Cnab240 em Cadastros ▸ "
            "Contas de Cobrança.");
  s.rollback();
  EXPECT_EQ(bs::previa_remessa(s, caixa)["layout_suportado"], false);
  const Json p = bs::previa_remessa(s, itau);
  ASSERT_FALSE(p["avisos"].empty());
  EXPECT_EQ(p["avisos"][0].get<std::string>().rfind("O layout Cnab400 do Itaú Unibanco não tem campo de multa.", 0), 0u)
      << p["avisos"].dump();
  EXPECT_EQ(bs::simular_remessa(s, itau, MOMENTO)["conferencia_ok"], true);
}

TEST_F(CnabServico, VoltaDoRetornoAplicadaDuasVezes) {
  const int64_t conta_id = conta("Itau", {{"layout", t("Cnab400")}});
  const auto ids = emitidos(conta_id, {"100.00", "100.00", "100.00", "100.00", "100.00", "100.00", "100.00",
                                       "100.00", "100.00"});
  const std::string remessa = gerar(conta_id);
  // Cada linha do cenário é um boleto, na ordem da remessa.
  const std::string cenario = R"([
    {"codigo": "02"},
    {"codigo": "03", "motivos": ["14", "35"]},
    {"codigo": "06", "pago": 105.00, "juros": 5.00, "data": "200327"},
    {"codigo": "06", "pago": 90.00, "desconto": 10.00},
    {"codigo": "06", "pago": 60.00},
    {"codigo": "09", "extra": ["5 linha solta do banco"]},
    {"codigo": "19"},
    {"codigo": "06", "pago": 100.00, "valor_titulo": 120.00},
    {"codigo": "15", "pago": 100.00}
  ])";
  std::string ret = retorno("400", "341", remessa, cenario);
  // A liquidação da terceira linha aparece duas vezes no mesmo arquivo.
  const size_t l3 = 402 * 3;
  ret.insert(ret.size() - 402, ret.substr(l3, 402));

  auto s = empresa();
  const Json c = cnab_service::conferir_retorno(s, ret);
  std::vector<std::string> situacoes;
  for (const Json& l : c["linhas"]) situacoes.push_back(l["situacao"]);
  EXPECT_EQ(situacoes, (std::vector<std::string>{"confirmacao", "rejeicao", "liquidar", "liquidar", "liquidar",
                                                 "baixa", "protesto", "divergente", "instrucao_rejeitada",
                                                 "liquidar"}));
  EXPECT_EQ(c["linhas"][1]["detalhe"], "Entrada rejeitada — motivo(s) 14, 35");
  EXPECT_EQ(c["linhas_ignoradas"], 1);
  EXPECT_EQ(status(ids[0]), "Remessa");  // conferir não grava

  const Json a = cnab_service::aplicar_retorno(s, ret, std::nullopt);
  EXPECT_EQ(a["quantidade"], 3) << a.dump();
  EXPECT_EQ(a["ja_pagos"], 1);  // a linha repetida
  EXPECT_DOUBLE_EQ(a["total"].get<double>(), 255.00);
  EXPECT_TRUE(a["falhas"].empty()) << a["falhas"].dump();
  EXPECT_EQ(status(ids[0]), "Registrado");
  EXPECT_EQ(status(ids[1]), "Rejeitado");
  EXPECT_EQ(ler("boletos", ids[1]).texto("motivo_rejeicao"), "Entrada rejeitada — motivo(s) 14, 35");
  EXPECT_EQ(status(ids[2]), "Pago");
  EXPECT_EQ(ler("boletos", ids[2]).instante("data_pagamento")->data(), Data(2027, 3, 20));
  EXPECT_EQ(parcela_de(ids[2]), "Paga 100+5-0 Boleto");
  EXPECT_EQ(parcela_de(ids[3]), "Paga 100+0-10 Boleto");  // com desconto: quitada inteira
  EXPECT_EQ(parcela_de(ids[4]), "Parcial 60+0-0 Boleto");
  EXPECT_EQ(status(ids[5]), "BaixadoManual");
  EXPECT_EQ(status(ids[6]), "Remessa");  // protesto confirmado não muda o status
  EXPECT_EQ(status(ids[7]), "Remessa");  // valor divergente: nada baixado
  EXPECT_EQ(parcela_de(ids[7]), "Aberta ");
  EXPECT_EQ(status(ids[8]), "Remessa");  // Itaú 15 é baixa rejeitada, nunca pagamento

  // A segunda vez: nada é baixado de novo, e o que já mudou não volta.
  const Json b = cnab_service::aplicar_retorno(s, ret, std::nullopt);
  EXPECT_EQ(b["quantidade"], 0);
  EXPECT_EQ(b["ja_pagos"], 4);
  EXPECT_EQ(parcela_de(ids[2]), "Paga 100+5-0 Boleto");
  EXPECT_EQ(status(ids[1]), "Rejeitado");
  EXPECT_EQ(status(ids[5]), "BaixadoManual");
}

// A parcela paga no balcão antes do retorno: a baixa é recusada e fica em falhas, e o boleto,
// pago no banco, fica pago aqui; nada é baixado duas vezes.
TEST_F(CnabServico, BaixaRecusadaFicaEmFalhas) {
  const int64_t conta_id = conta("Itau", {{"layout", t("Cnab400")}});
  const int64_t id = emitidos(conta_id, {"80.00"}).front();
  const std::string ret = retorno("400", "341", gerar(conta_id), R"([{"codigo": "06", "pago": 80.00}])");
  auto s = empresa();
  financeiro_service::liquidar(s, ler("boletos", id).inteiro("parcela_id"), Json{{"valor_principal", "80"}});
  const Json a = cnab_service::aplicar_retorno(s, ret, std::nullopt);
  ASSERT_EQ(a["falhas"].size(), 1u) << a.dump();
  EXPECT_EQ(a["falhas"][0]["erro"], "Parcela já está quitada.");
  EXPECT_EQ(a["linhas"][0]["situacao"], "falha");
  EXPECT_EQ(a["quantidade"], 0);
  EXPECT_EQ(status(id), "Pago");
  EXPECT_EQ(sql("SELECT count(*) FROM liquidacoes_parcela"), "1");
}

TEST_F(CnabServico, ArquivoErradoOuBoletoDeOutraConta) {
  const int64_t a = conta("Itau");
  const int64_t b = conta("Itau", {{"nome", t("Outra")}, {"carteira", t("157")}});  // mesma agência e conta
  const int64_t de_a = emitidos(a, {"100.00"}).front();
  const int64_t de_b = emitidos(b, {"100.00"}).front();
  ASSERT_EQ(ler("boletos", de_a).texto("nosso_numero"), ler("boletos", de_b).texto("nosso_numero"));
  const std::string remessa = gerar(a);
  auto s = empresa();
  // A nossa própria remessa não é retorno.
  EXPECT_EQ(MENSAGEM_DE(cnab_service::conferir_retorno(s, remessa)),
            "Este arquivo não é um retorno do banco: o header o marca como remessa. Abra o arquivo de retorno "
            "que o banco devolveu.");
  const std::string ret = retorno("240", "341", remessa, R"([{"codigo": "06", "pago": 100.00}])");
  const Json c = cnab_service::conferir_retorno(s, ret);
  EXPECT_EQ(c["linhas"][0]["situacao"], "ambiguo");
  EXPECT_EQ(cnab_service::aplicar_retorno(s, ret, std::nullopt)["quantidade"], 0);
  EXPECT_EQ(status(de_a), "Remessa");
  EXPECT_EQ(status(de_b), "Emitido");
  // Retorno de um banco sem conta ativa.
  std::string bradesco = ret;
  for (size_t i = 0; i < bradesco.size(); i += 242) bradesco.replace(i, 3, "237");
  EXPECT_EQ(MENSAGEM_DE(cnab_service::conferir_retorno(s, bradesco)),
            "O arquivo é um retorno do banco 237 (Bradesco), e nenhuma conta de cobrança ativa é desse banco.");
  // Com conta do banco, mas sem o boleto: linha não encontrada, nada muda.
  conta("Bradesco");
  EXPECT_EQ(cnab_service::conferir_retorno(s, bradesco)["nao_encontrados"], 1);
}

// Duas estações aplicando o mesmo retorno ao mesmo tempo, pela ponte (conferir e aplicar): cada
// boleto é baixado uma vez só, e o que uma baixou a outra vê como já pago.
TEST_F(CnabServico, DuasEstacoesAplicandoOMesmoRetorno) {
  const std::filesystem::path console = std::filesystem::path(QUELTA_BUILD) / "quelta-console";
  ASSERT_TRUE(std::filesystem::exists(console));
  const int64_t conta_id = conta("Itau", {{"layout", t("Cnab400")}});
  const int n = 60;
  const auto ids = emitidos(conta_id, std::vector<const char*>(n, "50.00"));
  std::string cenario = "[";
  for (int i = 0; i < n; ++i) cenario += std::string(i ? "," : "") + R"({"codigo": "06", "pago": 50.00})";
  const std::string ret = retorno("400", "341", gerar(conta_id), cenario + "]");
  const std::filesystem::path arquivo = raiz / "retorno.ret";
  cobranca::teste::gravar(arquivo, ret);

  const std::string ambiente = "LOCALAPPDATA=" + apoio::aspas_shell(raiz.string()) + " QUELTA_SENHA_INICIAL=Inicial#2026 ";
  apoio::trocar_senha_inicial(ambiente, console.string(), "Inicial#2026", "Retorno#2026");
  std::vector<std::vector<Json>> chamadas(
      2, {Json::array({"entrar", "admin", "Retorno#2026"}), Json::array({"conferir_retorno_cnab", arquivo.string()}),
          Json::array({"aplicar_retorno_cnab", arquivo.string()})});
  const auto saidas = apoio::rodar_estacoes(ambiente, console.string(), raiz, chamadas);
  int baixadas = 0, ja_pagos = 0;
  for (const auto& linhas : saidas) {
    ASSERT_EQ(linhas.size(), 3u);
    const Json r = Json::parse(linhas[2]);
    ASSERT_TRUE(r.value("ok", false)) << linhas[2];
    baixadas += r["quantidade"].get<int>();
    ja_pagos += r["ja_pagos"].get<int>();
  }
  EXPECT_EQ(baixadas, n);
  EXPECT_EQ(ja_pagos, n);
  EXPECT_EQ(sql("SELECT count(*) || ' ' || count(DISTINCT parcela_id) FROM liquidacoes_parcela"),
            std::to_string(n) + " " + std::to_string(n));
  EXPECT_EQ(status(ids.back()), "Pago");
}

}  // namespace
