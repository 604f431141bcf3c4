// Totais recalculados no servidor contra o decimal do Python (ROUND_HALF_UP), um juiz que não
// escrevemos: cada valor do item vai à escala da sua coluna (quantidade 3 casas, preço e desconto
// 2) e o total do item a 2 casas antes de somar, de modo que o que fica gravado fecha a conta.
#include <gtest/gtest.h>

#include <fstream>

#include "tests/apoio/processo.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

// Itens como [quantidade, preço, desconto] em texto da página, e o desconto do documento.
struct Caso {
  std::vector<std::array<const char*, 3>> itens;
  const char* desconto_doc;
};

const Caso CASOS[] = {
    {{{"1.5", "3.33", ""}}, ""},                     // 4.995 -> 5.00
    {{{"1,5", "3,33", ""}, {"3", "0.335", ""}}, ""},  // preço 0.335 -> 0.34 antes de multiplicar
    {{{"0.3333", "9.99", "0.01"}}, ""},              // quantidade 0.3333 -> 0.333
    {{{"2", "10.00", "0.005"}}, "1"},                // desconto do item 0.005 -> 0.01
    {{{"7", "1.4285", ""}, {"1.001", "99.995", "3.3"}, {"12.5", "0.07", ""}}, "0.5"},
    {{{"1.234,567", "1.999,99", "10"}}, "2.000"},
    {{{"0.005", "0.01", ""}}, ""},                   // 0.00005 -> 0.00
    {{{"3", "33.335", ""}, {"3", "33.334", ""}}, "0.01"},
};

// O juiz: o mesmo cálculo em decimal do Python, a partir do texto que a página mandaria.
Json juizo_python(const std::filesystem::path& pasta) {
  Json casos = Json::array();
  for (const Caso& c : CASOS) {
    Json itens = Json::array();
    for (const auto& i : c.itens) itens.push_back(Json::array({i[0], i[1], i[2]}));
    casos.push_back(Json{{"itens", itens}, {"desconto", c.desconto_doc}});
  }
  const auto entrada = pasta / "casos.json";
  std::ofstream(entrada) << casos.dump();
  const char* programa = R"(
import json, sys
from decimal import Decimal, ROUND_HALF_UP
def ler(t):
    t = t.strip()
    if not t: return Decimal(0)
    if ',' in t: t = t.replace('.', '').replace(',', '.')
    return Decimal(t)
q = lambda v, casas: v.quantize(Decimal(1).scaleb(-casas), rounding=ROUND_HALF_UP)
saida = []
for caso in json.load(open(sys.argv[1])):
    totais = [q(q(ler(a), 3) * q(ler(b), 2) - q(ler(c), 2), 2) for a, b, c in caso['itens']]
    sub = sum(totais, Decimal(0))
    saida.append({'itens': [str(t) for t in totais], 'sub': str(sub), 'total': str(sub - q(ler(caso['desconto']), 2))})
print(json.dumps(saida))
)";
  int st = 0;
  std::string out = apoio::executar("/usr/bin/python3 -c " + apoio::aspas_shell(programa) + " " +
                                        apoio::aspas_shell(entrada.string()), &st);
  EXPECT_EQ(st, 0) << out;
  return Json::parse(out);
}

Json dados_do(const Caso& c) {
  Json itens = Json::array();
  int n = 0;
  for (const auto& i : c.itens)
    itens.push_back(item(("Item " + std::to_string(++n)).c_str(), i[0], i[1], i[2]));
  return Json{{"desconto", c.desconto_doc}, {"itens", itens}};
}

class Totais : public Documentos {};

}  // namespace

TEST_F(Totais, BatemComODecimalDoPython) {
  const Json juizo = juizo_python(raiz);
  ASSERT_EQ(juizo.size(), std::size(CASOS));
  for (size_t k = 0; k < std::size(CASOS); ++k) {
    SCOPED_TRACE("caso " + std::to_string(k));
    const Json dados = dados_do(CASOS[k]);
    // O cálculo da tela (sem gravar) e a gravação dão o mesmo, e o mesmo que o juiz.
    const ds::DocumentoCompleto previa = ds::calcular(ds::obter_documento("orcamentos"), dados);
    const ds::DocumentoCompleto gravado = salvar("orcamentos", dados);
    for (const auto* doc : {&previa, &gravado}) {
      ASSERT_EQ(doc->itens.size(), juizo[k]["itens"].size());
      for (size_t i = 0; i < doc->itens.size(); ++i)
        EXPECT_EQ(dinheiro(doc->itens[i].decimal("total")), juizo[k]["itens"][i].get<std::string>());
      EXPECT_EQ(dinheiro(doc->cabecalho.decimal("sub_total")), juizo[k]["sub"].get<std::string>());
      EXPECT_EQ(dinheiro(doc->cabecalho.decimal("total")), juizo[k]["total"].get<std::string>());
    }
    // O arquivo fecha a conta: a soma dos itens gravados é o subtotal gravado.
    const std::string id = std::to_string(gravado.cabecalho.id());
    EXPECT_EQ(sql("SELECT printf('%.2f', (SELECT sum(total) FROM itens_orcamento WHERE orcamento_id = " + id +
                  ")) = printf('%.2f', sub_total) FROM orcamentos WHERE id = " + id),
              "1");
  }
}

TEST_F(Totais, RecusasEBordas) {
  struct Recusa {
    const char* chave;
    Json dados;
    const char* mensagem;
  } recusas[] = {
      {"pedidos", {{"itens", {item("Cabo HDMI", "2", "10.00", "25.00")}}},
       "Item 1 (Cabo HDMI): desconto maior que o valor do item."},
      {"pedidos", {{"desconto", "20.01"}, {"itens", {item("A", "2", "10", nullptr)}}},
       "Desconto maior que o subtotal do documento."},
      {"pedidos", {{"itens", Json::array()}}, "Informe ao menos um item."},
      // Linha em branco com a descrição obrigatória falha em vez de sumir.
      {"pedidos", {{"itens", {Json{{"descricao", " "}}}}}, "O campo Descrição é obrigatório."},
      {"pedidos", {{"itens", {item("A", "x", "1")}}}, "Qtd tem valor numérico inválido."},
  };
  for (const Recusa& r : recusas) {
    EXPECT_EQ(MENSAGEM_DE(salvar(r.chave, r.dados)), r.mensagem) << r.dados.dump();
  }
  EXPECT_EQ(sql("SELECT count(*) FROM pedidos"), "0");

  struct Borda {
    const char* chave;
    Json dados;
    const char* total;
  } bordas[] = {
      {"pedidos", {{"desconto", "20"}, {"itens", {item("A", "2", "10", nullptr)}}}, "0.00"},
      {"pedidos", Json::object(), "0.00"},  // sem a chave "itens": gravado com total 0
      {"pedidos", {{"itens", {Json{{"descricao", "Sem quantidade"}, {"preco_unitario", "9"}}}}}, "0.00"},
  };
  for (const Borda& b : bordas) {
    EXPECT_EQ(dinheiro(salvar(b.chave, b.dados).cabecalho.decimal("total")), b.total) << b.dados.dump();
  }
  auto sem_qtd = salvar("pedidos", {{"itens", {Json{{"descricao", "Sem quantidade"}}}}});
  EXPECT_TRUE(sem_qtd.itens.at(0).decimal("quantidade").zero());
  EXPECT_EQ(sql("SELECT quantidade || ' ' || total FROM itens_pedido WHERE pedido_id = " + std::to_string(sem_qtd.cabecalho.id())), "0 0");
}
