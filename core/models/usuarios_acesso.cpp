// Grupos de permissão e vínculos usuário-grupo. Os dois ficam no banco de cada empresa: o mesmo
// usuário pode ter grupos diferentes em empresas diferentes.
#include "core/models/areas.hpp"

#include <string>

namespace quelta::modelos {

std::vector<Tabela> tabelas_usuarios_acesso() {
  return {
      // As chaves vão como texto separado por vírgulas, do jeito que o ponto de venda também lê.
      entidade("grupos_permissao",
               {
                   texto("nome", 60).obrigatoria(),
                   texto("descricao", 300),
                   texto("permissoes_vevazo", 2000),
                   texto("permissoes_pdv", 1000),
                   booleano("ativo").obrigatoria().com_padrao(Valor(true)),
               }),
      // usuario_id aponta para usuarios do banco da instalação: outro arquivo, então sem chave
      // estrangeira. Grupo nulo = todas as chaves nesta empresa. Excluir usuário ou grupo não
      // mexe no vínculo; um grupo que sumiu resolve como "sem acesso".
      entidade("permissoes_usuario_empresa",
               {
                   inteiro("usuario_id").obrigatoria().unica().indexada(),
                   inteiro("grupo_permissao_id").referencia_a("grupos_permissao"),
               }),
  };
}

}  // namespace quelta::modelos
