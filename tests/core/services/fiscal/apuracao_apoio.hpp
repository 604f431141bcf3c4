// Apoio dos testes das apurações: o banco de cada teste (cadastro_apoio::Banco) e notas de
// entrada e de saída gravadas direto, com a data de emissão, o status e os impostos dos itens.
#pragma once

#include <string>
#include <vector>

#include "core/comum/data_hora.hpp"
#include "core/comum/decimal.hpp"
#include "core/database/sessao.hpp"
#include "tests/apoio/cadastro_apoio.hpp"

namespace apuracao_apoio {

// Impostos de um item, em texto ("12.34").
struct Item {
  std::string icms = "0";
  std::string pis = "0";
  std::string cofins = "0";
};

class Apuracao : public cadastro_apoio::Banco {
 protected:
  // Nota de saída (ou de entrada) emitida no instante ISO dado, com os itens e o total.
  void nota(bool saida, const std::string& status, const std::string& emissao, const std::vector<Item>& itens,
            const std::string& total = "0") {
    auto s = empresa();
    auto n = s.novo(saida ? "notas_saida" : "notas_entrada");
    n.definir("numero", std::to_string(++numero_));
    n.definir("status", status);
    n.definir("data_emissao", quelta::Instante::de_iso(emissao));
    n.definir("valor_total", quelta::Decimal::de_texto(total));
    s.flush();
    int seq = 0;
    for (const Item& i : itens) {
      auto r = s.novo(saida ? "itens_nota_saida" : "itens_nota_entrada");
      r.definir(saida ? "nota_saida_id" : "nota_entrada_id", n.id());
      r.definir("sequencia", int64_t{++seq});
      r.definir("descricao", "Item");
      r.definir("valor_icms", quelta::Decimal::de_texto(i.icms));
      r.definir("valor_pis", quelta::Decimal::de_texto(i.pis));
      r.definir("valor_cofins", quelta::Decimal::de_texto(i.cofins));
    }
    s.commit();
  }
  void saida(const std::string& status, const std::string& emissao, const std::vector<Item>& itens,
             const std::string& total = "0") {
    nota(true, status, emissao, itens, total);
  }
  void entrada(const std::string& status, const std::string& emissao, const std::vector<Item>& itens) {
    nota(false, status, emissao, itens);
  }
  // Bem do imobilizado gravado direto (as regras do formulário têm teste próprio).
  void bem(const std::string& descricao, const std::string& entrada, const std::string& credito, int64_t parcelas = 48,
           const std::string& encerramento = "", bool ativo = true) {
    auto s = empresa();
    auto b = s.novo("bens_imobilizados");
    b.definir("descricao", descricao);
    b.definir("data_entrada", quelta::Instante::de_iso(entrada));
    b.definir("valor_icms_credito", quelta::Decimal::de_texto(credito));
    b.definir("numero_parcelas", parcelas);
    if (!encerramento.empty()) {
      b.definir("encerrado", true);
      b.definir("data_encerramento", quelta::Instante::de_iso(encerramento));
    }
    b.definir("ativo", ativo);
    s.commit();
  }

 private:
  int numero_ = 0;
};

}  // namespace apuracao_apoio
