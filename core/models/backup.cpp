// O histórico dos backups feitos por este programa (banco da empresa): uma linha por tentativa,
// também as que falharam, com o caminho, o tamanho e a mensagem mostrada ao operador.
#include "core/models/areas.hpp"

namespace quelta::modelos {

std::vector<Tabela> tabelas_backup() {
  return {
      entidade("historicos_backup",
               {
                   instante("data_hora").obrigatoria().padrao_agora().indexada(),
                   texto("caminho_arquivo", 300).obrigatoria().com_padrao(Valor(std::string())),
                   inteiro("tamanho_bytes").obrigatoria().com_padrao(Valor(int64_t{0})),
                   booleano("sucesso").obrigatoria().com_padrao(Valor(true)),
                   texto("mensagem", 500),
                   booleano("ativo").obrigatoria().com_padrao(Valor(true)),
               }),
  };
}

}  // namespace quelta::modelos
