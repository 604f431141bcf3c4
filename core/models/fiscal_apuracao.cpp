// Tabelas das apurações mensais: os bens do ativo imobilizado, cujo crédito de ICMS entra pelo
// CIAP em parcelas mensais, e o livro das apurações de ICMS fechadas (uma linha por competência,
// de onde o mês seguinte lê o saldo credor que recebe).
#include "core/models/areas.hpp"
#include "core/models/padroes.hpp"

namespace quelta::modelos {

namespace {
Coluna dinheiro(std::string nome) {
  return decimal(std::move(nome), 18, 2).obrigatoria().com_padrao(dec(0));
}
}  // namespace

std::vector<Tabela> tabelas_fiscal_apuracao() {
  return {
      entidade("bens_imobilizados", {
          texto("descricao", 200).obrigatoria(),
          texto("chave", 44),
          texto("cfop", 4),
          // O mês da entrada é o da 1ª parcela.
          instante("data_entrada").obrigatoria().padrao_agora(),
          dinheiro("valor_icms_credito"),
          inteiro("numero_parcelas").obrigatoria().com_padrao(num(48)),
          booleano("encerrado").obrigatoria().com_padrao(FALSO),
          instante("data_encerramento"),
          booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      }),
      entidade("apuracoes_icms", {
          inteiro("ano").obrigatoria().indexada(),
          inteiro("mes").obrigatoria(),
          dinheiro("total_debitos"),
          dinheiro("total_creditos"),
          dinheiro("saldo_credor_anterior"),
          dinheiro("icms_a_recolher"),
          dinheiro("saldo_credor_transportar"),
          instante("data_fechamento"),
          booleano("fechada").obrigatoria().com_padrao(FALSO),
          booleano("ativo").obrigatoria().com_padrao(VERDADEIRO),
      }),
  };
}

}  // namespace quelta::modelos
