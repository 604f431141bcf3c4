// Os documentos fiscais no motor: transições de cada tipo, travas de edição e exclusão, o cálculo
// da NFS-e (valores de referência e uma tabela do `decimal` do Python), a numeração da NFS-e, o
// estoque das notas (uma vez só, mesmo com duas chamadas sobrepostas) e a grade das notas que não
// perde o que ela não edita.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <set>
#include <thread>

#include "core/database/sessao.hpp"
#include "core/services/fiscal/documentos_fiscais.hpp"
#include "core/services/pessoas/pessoa_service.hpp"
#include "tests/apoio/processo.hpp"
#include "tests/core/services/documentos/documentos_apoio.hpp"

using namespace quelta;
using namespace documentos_apoio;

namespace {

class Fiscais : public Documentos {
 protected:
  int64_t pessoa(const char* papel) {
    auto s = empresa();
    return pessoa_service::salvar(s, Json{{"nome_razao_social", std::string("Pessoa ") + papel}, {papel, true}})
        .pessoa.id();
  }
  static Json item_nota(const char* descricao, Json qtd, Json unitario, Json produto = nullptr) {
    return Json{{"descricao", descricao}, {"quantidade", qtd}, {"valor_unitario", unitario}, {"produto_id", produto}};
  }
  // Um documento novo do tipo, com o mínimo que cada um exige.
  int64_t criar(const std::string& chave) {
    Json d = Json::object();
    if (chave == "notas_entrada") d = {{"numero", "100"}, {"fornecedor_id", pessoa("e_fornecedor")}};
    if (chave == "notas_saida") d = {{"numero", "200"}, {"cliente_id", pessoa("e_cliente")}};
    if (chave == "notas_entrada" || chave == "notas_saida") d["itens"] = {item_nota("Parafuso", "2", "1,50")};
    if (chave == "manifestacoes") d = {{"chave", std::string(44, '3')}};
    if (chave == "nfse") d = {{"valor_servicos", "100"}};
    return salvar(chave.c_str(), d).cabecalho.id();
  }
  void por_status(const std::string& chave, int64_t id, const std::string& status) {
    sql("UPDATE " + ds::obter_documento(chave).modelo + " SET status = '" + status + "' WHERE id = " + std::to_string(id));
  }
  std::string estoque(int64_t p) { return sql("SELECT estoque FROM produtos WHERE id = " + std::to_string(p)); }
};

// Cada ação de cada tipo, a partir de cada status que importa: o status de destino, ou a recusa
// do motor nomeando o rótulo e o status atual.
TEST_F(Fiscais, TransicoesDeCadaTipo) {
  struct Caso {
    const char* chave;
    const char* acao;
    const char* de;
    const char* resultado;  // status de destino, ou a mensagem de recusa
  };
  const Caso casos[] = {
      {"notas_entrada", "escriturar", "Rascunho", "Escriturada"},
      {"notas_entrada", "escriturar", "Escriturada",
       "Ação 'Escriturar (entrada no estoque)' não é permitida com o status atual (Escriturada)."},
      {"notas_saida", "emitir", "Rascunho", "Emitida"},
      {"notas_saida", "emitir", "Emitida", "Ação 'Emitir (baixa de estoque)' não é permitida com o status atual (Emitida)."},
      {"notas_saida", "emitir", "Rejeitada", "Ação 'Emitir (baixa de estoque)' não é permitida com o status atual (Rejeitada)."},
      {"notas_saida", "cancelar", "Rascunho", "Cancelada"},
      {"notas_saida", "cancelar", "Emitida", "Cancelada"},
      {"notas_saida", "cancelar", "Autorizada", "Cancelada"},
      {"notas_saida", "cancelar", "Denegada", "Ação 'Cancelar' não é permitida com o status atual (Denegada)."},
      {"notas_saida", "cancelar", "Cancelada", "Ação 'Cancelar' não é permitida com o status atual (Cancelada)."},
      {"notas_saida", "escriturar", "Rascunho", "Ação desconhecida: escriturar"},
      {"nfse", "registrar", "Rascunho", "Registrada"},
      {"nfse", "registrar", "Autorizada", "Ação 'Registrar' não é permitida com o status atual (Autorizada)."},
      {"nfse", "autorizar", "Rascunho", "Autorizada"},
      {"nfse", "autorizar", "EmProcessamento", "Autorizada"},
      {"nfse", "autorizar", "Registrada",
       "Ação 'Marcar autorizada (manual, sem transmissão)' não é permitida com o status atual (Registrada)."},
      {"nfse", "cancelar", "Autorizada", "Cancelada"},
      {"nfse", "cancelar", "Registrada", "Cancelada"},
      {"nfse", "cancelar", "Cancelada", "Cancelada"},
      {"manifestacoes", "transmitir", "Pendente", "Transmitida"},
      {"manifestacoes", "transmitir", "Rejeitada", "Ação 'Marcar transmitida' não é permitida com o status atual (Rejeitada)."},
      {"cte", "cancelar", "", "Ação desconhecida: cancelar"},
  };
  for (const Caso& c : casos) {
    const int64_t id = criar(c.chave);
    if (*c.de) por_status(c.chave, id, c.de);
    std::string obtido;
    const std::string erro = MENSAGEM_DE(obtido = acao(c.chave, id, c.acao).cabecalho.texto("status"));
    EXPECT_EQ(erro.empty() ? obtido : erro, c.resultado) << c.chave << " " << c.acao << " de " << c.de;
  }
}

// As travas pelo status: o que não pode ser alterado e o que não pode ser excluído; o CT-e, sem
// status, sempre pode.
TEST_F(Fiscais, TravasPeloStatus) {
  struct Caso {
    const char* chave;
    const char* status;
    const char* alterar;  // recusa ao gravar ("" = grava)
    const char* excluir;  // recusa ao excluir ("" = exclui)
  };
  const Caso casos[] = {
      {"notas_entrada", "Escriturada", "Documento escriturada não pode ser alterado.",
       "Documento escriturada não pode ser excluído — cancele-o."},
      {"notas_saida", "Autorizada", "Documento autorizada não pode ser alterado.",
       "Documento autorizada não pode ser excluído — cancele-o."},
      {"notas_saida", "Cancelada", "Documento cancelada não pode ser alterado.", ""},
      {"notas_saida", "Emitida", "", ""},
      {"nfse", "Autorizada", "Documento autorizada não pode ser alterado.",
       "Documento autorizada não pode ser excluído — cancele-o."},
      {"nfse", "Registrada", "", ""},
      {"manifestacoes", "Transmitida", "", ""},
      {"cte", "", "", ""},
  };
  for (const Caso& c : casos) {
    const int64_t id = criar(c.chave);
    if (*c.status) por_status(c.chave, id, c.status);
    const std::string alterar = MENSAGEM_DE(salvar(c.chave, Json{{"id", id}, {"serie", "9"}}));
    EXPECT_EQ(alterar, c.alterar) << c.chave << " " << c.status;
    const std::string excluir = MENSAGEM_DE([&] {
      auto s = empresa();
      ds::excluir(s, c.chave, id);
    }());
    EXPECT_EQ(excluir, c.excluir) << c.chave << " " << c.status;
    const std::string tabela = ds::obter_documento(c.chave).modelo;
    EXPECT_EQ(sql("SELECT count(*) FROM " + tabela + " WHERE id = " + std::to_string(id)), c.excluir[0] ? "1" : "0");
  }
}

// Valores de referência do cálculo, gravados pelo motor (o gancho roda em toda gravação).
TEST_F(Fiscais, CalculoDaNfseNaGravacao) {
  struct Caso {
    Json dados;
    const char* base;
    const char* iss;
    const char* liquido;
  };
  const Json exemplo = {{"valor_servicos", "1.000,00"}, {"valor_deducoes", "100"}, {"desconto_incondicionado", "50"},
                        {"aliquota_iss", "5"}, {"valor_pis", "5,53"}};
  Json retido = exemplo;
  retido["iss_retido"] = true;
  const Caso casos[] = {
      {retido, "850.00", "42.50", "801.97"},
      {exemplo, "850.00", "42.50", "844.47"},
      // Deduções maiores que o serviço: base e ISS zero, líquido negativo das retenções federais.
      {{{"valor_servicos", "100"}, {"valor_deducoes", "80"}, {"desconto_incondicionado", "30"},
        {"aliquota_iss", "5"}, {"iss_retido", true}, {"valor_ir", "1,50"}, {"valor_csll", "1"}},
       "0.00", "0.00", "-2.50"},
      {{{"valor_servicos", "333,33"}, {"aliquota_iss", "2,5"}}, "333.33", "8.33", "333.33"},  // 8,33325
      {Json::object(), "0.00", "0.00", "0.00"},
  };
  for (const Caso& c : casos) {
    auto d = salvar("nfse", c.dados).cabecalho;
    EXPECT_EQ(dinheiro(d.decimal("base_calculo")), c.base) << c.dados.dump();
    EXPECT_EQ(dinheiro(d.decimal("valor_iss")), c.iss) << c.dados.dump();
    EXPECT_EQ(dinheiro(d.decimal("valor_liquido")), c.liquido) << c.dados.dump();
    // Alterar recalcula: sem alíquota não há ISS.
    auto s = empresa();
    auto r = ds::salvar(s, "nfse", Json{{"id", d.id()}, {"aliquota_iss", "0"}}).cabecalho;
    EXPECT_EQ(dinheiro(r.decimal("valor_iss")), "0.00");
  }
}

// A mesma conta feita pelo `decimal` do Python (ROUND_HALF_UP) sobre valores sorteados com
// semente fixa, com as meias casas que o arredondamento decide.
TEST_F(Fiscais, CalculoDaNfseIgualAoDecimalDoPython) {
  const std::string codigo = R"PY(
import random, json
from decimal import Decimal as D, ROUND_HALF_UP
r = random.Random(20)
q = lambda x: x.quantize(D('0.01'), rounding=ROUND_HALF_UP)
m = lambda hi: D(r.randint(0, hi)) / 100
casos = []
for i in range(300):
    v = dict(valor_servicos=m(5000000), valor_deducoes=m(200000) if r.random() < .5 else D(0),
             desconto_incondicionado=m(100000) if r.random() < .3 else D(0),
             aliquota_iss=D(r.choice([0, 200, 250, 275, 300, 333, 500, 12345, 1]) ) / 100,
             valor_pis=m(9999), valor_cofins=m(9999), valor_inss=m(50000), valor_ir=m(9999), valor_csll=m(9999))
    ret = r.random() < .5
    base = max(v['valor_servicos'] - v['valor_deducoes'] - v['desconto_incondicionado'], D(0))
    base = q(base)
    iss = q(base * v['aliquota_iss'] / 100)
    rets = v['valor_pis'] + v['valor_cofins'] + v['valor_inss'] + v['valor_ir'] + v['valor_csll'] + (iss if ret else 0)
    casos.append([{k: str(x) for k, x in v.items()} | {'iss_retido': ret}, str(base), str(iss), str(q(base - rets))])
print(json.dumps(casos))
)PY";
  int st = 0;
  const Json casos = Json::parse(apoio::executar("/usr/bin/python3 -c " + apoio::aspas_shell(codigo), &st));
  ASSERT_EQ(st, 0);
  const auto& tabela = modelos::tabela("nfse_documentos");
  for (const Json& c : casos) {
    database::Registro r = database::Registro::criar(tabela);
    for (auto& [k, v] : c[0].items())
      r.definir(k, v.is_boolean() ? Valor(v.get<bool>()) : Valor(Decimal::de_texto(v.get<std::string>())));
    documentos_fiscais::detail::calcular_nfse(r);
    EXPECT_EQ(r.decimal("base_calculo").quantizar(2).texto(), c[1]) << c[0].dump();
    EXPECT_EQ(r.decimal("valor_iss").quantizar(2).texto(), c[2]) << c[0].dump();
    EXPECT_EQ(r.decimal("valor_liquido").quantizar(2).texto(), c[3]) << c[0].dump();
  }
}

// O número da NFS-e: o maior da tabela mais 1, emitidas e tomadas juntas, contando o número que a
// prefeitura deu; e duas estações criando ao mesmo tempo nunca recebem o mesmo.
TEST_F(Fiscais, NumeracaoDaNfse) {
  EXPECT_EQ(salvar("nfse", Json::object()).cabecalho.inteiro("numero"), 1);
  const int64_t tomada = salvar("nfse", Json{{"operacao", "Tomado"}}).cabecalho.id();
  sql("UPDATE nfse_documentos SET numero = 57 WHERE id = " + std::to_string(tomada));
  EXPECT_EQ(salvar("nfse", Json{{"operacao", "Prestado"}}).cabecalho.inteiro("numero"), 58);
  // O número nunca vem da página.
  EXPECT_EQ(salvar("nfse", Json{{"numero", 5}}).cabecalho.inteiro("numero"), 59);

  std::vector<int64_t> numeros[2];
  std::thread estacoes[2];
  for (int e = 0; e < 2; ++e)
    estacoes[e] = std::thread([&, e] {
      for (int i = 0; i < 25; ++i) {
        auto s = empresa();
        numeros[e].push_back(ds::salvar(s, "nfse", Json{{"valor_servicos", "10"}}).cabecalho.inteiro("numero"));
      }
    });
  for (auto& t : estacoes) t.join();
  std::set<int64_t> todos(numeros[0].begin(), numeros[0].end());
  todos.insert(numeros[1].begin(), numeros[1].end());
  EXPECT_EQ(todos.size(), 50u);
  EXPECT_EQ(*todos.begin(), 60);
  EXPECT_EQ(*todos.rbegin(), 109);
}

// Escriturar soma e emitir baixa, uma vez só mesmo quando duas chamadas se sobrepõem: a segunda
// lê o status já mudado pela primeira e é recusada. Item sem produto ou com produto que não
// controla estoque não move nada. Cancelar a nota emitida não devolve o estoque.
TEST_F(Fiscais, EstoqueDasNotasUmaVezSo) {
  struct Caso {
    const char* chave;
    const char* acao;
    const char* status;
    const char* estoque;
    const char* tipo;
    const char* motivo;
    const char* gtin;
    const char* gtin_livre;
  };
  const Caso casos[] = {
      {"notas_entrada", "escriturar", "Escriturada", "5.5", "Entrada", "Nota de Entrada 100", "7891", "7892"},
      {"notas_saida", "emitir", "Emitida", "-5.5", "Saida", "Nota de Saída 200", "7893", "7894"},
  };
  for (const Caso& c : casos) {
    const int64_t p = produto(c.gtin);
    const int64_t sem_controle = produto(c.gtin_livre, false);
    ds::Documento d = ds::obter_documento(c.chave);
    // Segura a transação depois de mudar o status, para a segunda chamada chegar no meio.
    d.apos_acao = [](database::Sessao&, ds::DocumentoCompleto&, const ds::Acao&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(300));
    };
    const int64_t id = criar(c.chave);
    salvar(d, Json{{"id", id},
                   {"itens", {item_nota("Cabo", "2", "3"), item_nota("Cabo", "3,5", "3", p),
                              item_nota("Solto", "1", "3", sem_controle), item_nota("Cabo", "2", "3", p)}}});
    std::string mensagens[2];
    std::thread chamadas[2];
    for (int i = 0; i < 2; ++i)
      chamadas[i] = std::thread([&, i] {
        auto s = empresa();
        mensagens[i] = MENSAGEM_DE(ds::executar_acao(s, d, id, c.acao));
      });
    for (auto& t : chamadas) t.join();
    std::sort(std::begin(mensagens), std::end(mensagens));
    EXPECT_EQ(mensagens[0], "") << c.chave;
    EXPECT_NE(mensagens[1].find(std::string("status atual (") + c.status + ")"), std::string::npos) << mensagens[1];
    EXPECT_EQ(estoque(p), c.estoque) << c.chave;
    EXPECT_EQ(estoque(sem_controle), "0") << c.chave;
    EXPECT_EQ(sql("SELECT group_concat(tipo || '|' || quantidade || '|' || motivo, ';') FROM movimentacoes_estoque "
                  "WHERE produto_id IN (" + std::to_string(p) + "," + std::to_string(sem_controle) + ")"),
              std::string(c.tipo) + "|3.5|" + c.motivo + ";" + c.tipo + "|2|" + c.motivo)
        << c.chave;
  }
  // A nota de saída emitida, cancelada à mão: o estoque fica como estava.
  const int64_t nota = std::stoll(sql("SELECT id FROM notas_saida"));
  EXPECT_EQ(acao("notas_saida", nota, "cancelar").cabecalho.texto("status"), "Cancelada");
  EXPECT_EQ(sql("SELECT count(*) FROM movimentacoes_estoque"), "4");
}

// A grade das notas: quem volta com o id do item fica com frete, seguro, CEST, origem e base do
// ICMS que a importação gravou (e os totais contam o frete); linha nova nasce com os padrões;
// linha que não volta sai. Sem a chave "itens" os itens ficam e os totais são refeitos com eles.
TEST_F(Fiscais, GradeDaNotaMantemOQueNaoEdita) {
  for (const char* chave : {"notas_entrada", "notas_saida"}) {
    const int64_t id = criar(chave);
    auto doc = salvar(chave, Json{{"id", id},
                                  {"itens", {item_nota("Importado", "2", "10"), item_nota("Outro", "1", "4")}}});
    const std::string tabela_item = ds::obter_documento(chave).modelo_item;
    const int64_t importado = doc.itens[0].id();
    const int64_t outro = doc.itens[1].id();
    // O que a importação do XML grava fora da grade.
    sql("UPDATE " + tabela_item + " SET frete = 3.5, seguro = 1, cest = '1234567', origem = 2, base_calculo_icms = 20, "
        "desconto = 1 WHERE id = " + std::to_string(importado));
    auto recalculada = salvar(chave, Json{{"id", id}, {"valor_desconto", "0,50"}});
    EXPECT_EQ(dinheiro(recalculada.itens[0].decimal("valor_total")), "23.50") << chave;  // 2×10 − 1 + 3,50 + 1
    EXPECT_EQ(dinheiro(recalculada.cabecalho.decimal("valor_total")), "27.00") << chave;

    Json devolvido = item_nota("Importado (editado)", "2", "10");
    devolvido["id"] = importado;
    devolvido["desconto"] = "1";
    Json estranho = item_nota("Com id de outra nota", "1", "1");
    estranho["id"] = 999999;
    auto depois = salvar(chave, Json{{"id", id}, {"itens", {estranho, devolvido}}});
    ASSERT_EQ(depois.itens.size(), 2u);
    EXPECT_EQ(sql("SELECT group_concat(sequencia || '|' || descricao || '|' || frete || '|' || seguro || '|' || "
                  "ifnull(cest, '-') || '|' || ifnull(origem, '-') || '|' || base_calculo_icms || '|' || valor_total, ';') "
                  "FROM (SELECT * FROM " + tabela_item + " ORDER BY sequencia)"),
              "1|Com id de outra nota|0|0|-|-|0|1;2|Importado (editado)|3.5|1|1234567|2|20|23.5")
        << chave;
    EXPECT_EQ(depois.itens[1].id(), importado);
    EXPECT_EQ(sql("SELECT count(*) FROM " + tabela_item + " WHERE id = " + std::to_string(outro) + " AND descricao = 'Outro'"), "0");
    EXPECT_EQ(dinheiro(depois.cabecalho.decimal("valor_produtos")), "24.50") << chave;
    EXPECT_EQ(dinheiro(depois.cabecalho.decimal("valor_total")), "24.00") << chave;
    sql("DELETE FROM " + tabela_item + "; DELETE FROM " + ds::obter_documento(chave).modelo);
  }
}

// O que a nota recusa deixa o gravado como estava.
TEST_F(Fiscais, RecusasDaNotaNaoMudamNada) {
  const int64_t id = criar("notas_entrada");
  struct Caso {
    Json dados;
    const char* erro;
  };
  const Caso casos[] = {
      {{{"valor_desconto", "3,01"}}, "Desconto maior que o subtotal do documento."},
      {{{"itens", {Json{{"descricao", "Caro"}, {"quantidade", "1"}, {"valor_unitario", "2"}, {"desconto", "3"}}}}},
       "Item 1 (Caro): desconto maior que o valor do item."},
      {{{"itens", {Json{{"descricao", " "}}}}}, "O campo Descrição é obrigatório."},
      {{{"itens", Json::array()}}, "Informe ao menos um item."},
  };
  for (const Caso& c : casos) {
    Json d = c.dados;
    d["id"] = id;
    EXPECT_EQ(MENSAGEM_DE(salvar("notas_entrada", d)), c.erro) << c.dados.dump();
    EXPECT_EQ(sql("SELECT valor_total || ' ' || (SELECT count(*) FROM itens_nota_entrada) FROM notas_entrada"), "3 1");
  }
  EXPECT_EQ(MENSAGEM_DE(salvar("notas_entrada", Json{{"numero", "1"}})), "O campo Fornecedor é obrigatório.");
}

}  // namespace
