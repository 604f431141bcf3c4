// As mensagens que a equipe do Quelta publica no Portal, como esta máquina as recebeu (banco da
// empresa). Locais: registram o que este terminal viu e leu; portal_id único impede gravar duas
// vezes o mesmo aviso.
#include "core/models/areas.hpp"

namespace quelta::modelos {

std::vector<Tabela> tabelas_mensagens() {
  return {
      entidade("mensagens_recebidas",
               {
                   inteiro("portal_id").obrigatoria().unica().indexada(),
                   texto("titulo", 150).obrigatoria(),
                   texto("corpo", 4000).obrigatoria(),
                   texto("tipo", 20).obrigatoria().com_padrao(Valor(std::string("Informativo"))),
                   instante("criado_em_portal").obrigatoria(),
                   booleano("lida").obrigatoria().com_padrao(Valor(false)),
               }),
  };
}

}  // namespace quelta::modelos
